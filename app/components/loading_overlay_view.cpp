#include "app/components/loading_overlay_view.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

#include "app/components/spin_kit_circle.h"

namespace {
constexpr int kBoxSize = 88;
constexpr int kTextMargin = 12;
} // namespace

LoadingOverlayView::LoadingOverlayView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("loadingOverlay"));
    setAttribute(Qt::WA_NoSystemBackground);
    setProperty("overlayFillsHost", true);
    // Input under the overlay is blocked while a request runs.
    setFocusPolicy(Qt::StrongFocus);
    m_spinner = new SpinKitCircle(QColor(0xFF, 0xFF, 0xFF), 36, 1200, this);
}

void LoadingOverlayView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(0, 0, 0, 0x33));
    // A status line longer than the box widens it; the spinner stays at the centre.
    const int boxWidth =
        m_progressText.isEmpty()
            ? kBoxSize
            : std::max(kBoxSize, fontMetrics().horizontalAdvance(m_progressText) + 2 * kTextMargin);
    QRectF box((width() - boxWidth) / 2.0, (height() - kBoxSize) / 2.0, boxWidth, kBoxSize);
    QPainterPath path;
    path.addRoundedRect(box, 10, 10);
    painter.fillPath(path, QColor(0, 0, 0, 0xB3));
    if (!m_progressText.isEmpty()) {
        painter.setPen(Qt::white);
        painter.drawText(QRectF(box.left(), box.bottom() - 26, box.width(), 20), Qt::AlignCenter,
                         m_progressText);
    }
}

void LoadingOverlayView::setProgressText(const QString &text)
{
    if (text == m_progressText)
        return;
    m_progressText = text;
    update();
}

void LoadingOverlayView::resizeEvent(QResizeEvent *)
{
    const QSize s = m_spinner->sizeHint();
    m_spinner->setGeometry((width() - s.width()) / 2, (height() - s.height()) / 2, s.width(), s.height());
}

void LoadingOverlayView::keyPressEvent(QKeyEvent *event)
{
    // Swallowed: Escape must not close the page while its request runs.
    event->accept();
}
