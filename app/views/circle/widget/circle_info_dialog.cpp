/*
 * Draws the frame shared by the circle info dialogs: a title bar, a scrolling body and a confirm
 * button, on a rounded card. The constructor leaves the body empty; a subclass fills it and then
 * calls fitBody, which fixes the body's height and sizes the dialog around it. show hands the
 * dialog to the navigator as a route, and both buttons remove that route through dismiss, so
 * neither reports a choice back.
 */
#include "app/views/circle/widget/circle_info_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"
#include "app/utils/detached_task.h"
#include "l10n/s.h"

namespace {

// A small loudspeaker drawn in the accent colour.
QPixmap circleInfoSpeaker()
{
    // 40 by 40 device pixels at a ratio of 2: the drawing below still counts in 20 by 20 units and
    // stays sharp on dense screens.
    QPixmap pixmap(QSize(20, 20) * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent(0x2F, 0x7B, 0xFF);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    QPainterPath cone;
    cone.moveTo(3, 7);
    cone.lineTo(7, 7);
    cone.lineTo(12, 3);
    cone.lineTo(12, 17);
    cone.lineTo(7, 13);
    cone.lineTo(3, 13);
    cone.closeSubpath();
    p.drawPath(cone);
    p.setPen(QPen(accent, 1.6, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // Qt counts arc angles in sixteenths of a degree: from -60 it sweeps 120 to +60, a wave that
    // bulges to the right, away from the cone.
    p.drawArc(QRectF(10, 6, 6, 8), -60 * 16, 120 * 16);
    p.drawArc(QRectF(10, 3, 9, 14), -60 * 16, 120 * 16);
    return pixmap;
}

QFrame *circleInfoDivider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(
        QStringLiteral("background: %1;").arg(ThemeManager::currentOrFallbackTheme().divider.name()));
    return line;
}

} // namespace

CircleInfoDialog::CircleInfoDialog(const QString &title, bool speaker, QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedWidth(kWidth);
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto *header = new QHBoxLayout;
    header->setContentsMargins(16, 14, 10, 14);
    header->setSpacing(6);
    if (speaker) {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("circleInfoSpeaker"));
        icon->setPixmap(circleInfoSpeaker());
        header->addWidget(icon);
    }
    m_title = new QLabel(title, this);
    m_title->setTextFormat(Qt::PlainText);
    QFont tf = m_title->font();
    tf.setPixelSize(16);
    tf.setBold(true);
    m_title->setFont(tf);
    m_title->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name()));
    header->addWidget(m_title, 1);
    m_close = new QPushButton(QStringLiteral("✕"), this);
    m_close->setObjectName(QStringLiteral("circleInfoClose"));
    m_close->setFlat(true);
    m_close->setCursor(Qt::PointingHandCursor);
    m_close->setFixedSize(28, 28);
    m_close->setStyleSheet(QStringLiteral("QPushButton { border: none; color: #999999; font-size: 15px; }"));
    header->addWidget(m_close);
    column->addLayout(header);
    column->addWidget(circleInfoDivider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // Lets the body follow the dialog's fixed width, so long text wraps; with no sideways bar,
    // anything wider would be cut off.
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    m_body = new QVBoxLayout(content);
    m_body->setContentsMargins(16, 14, 16, 14);
    m_body->setSpacing(10);
    // The scroll area takes ownership of the content here, which is why it was created without a
    // parent.
    m_scroll->setWidget(content);
    // Body and viewport stay unfilled so that the card from paintEvent shows behind the text.
    m_scroll->viewport()->setAutoFillBackground(false);
    content->setStyleSheet(QStringLiteral("background: transparent;"));
    column->addWidget(m_scroll);
    column->addWidget(circleInfoDivider(this));

    m_confirm = new QPushButton(S::current()->sure(), this);
    m_confirm->setObjectName(QStringLiteral("circleInfoConfirm"));
    m_confirm->setFlat(true);
    m_confirm->setCursor(Qt::PointingHandCursor);
    m_confirm->setFixedHeight(48);
    m_confirm->setStyleSheet(
        QStringLiteral("QPushButton { border: none; color: #2F7BFF; font-size: 16px; font-weight: bold; }"));
    column->addWidget(m_confirm);

    connect(m_close, &QPushButton::clicked, this, &CircleInfoDialog::dismiss);
    connect(m_confirm, &QPushButton::clicked, this, &CircleInfoDialog::dismiss);
}

void CircleInfoDialog::fitBody()
{
    QWidget *content = m_scroll->widget();
    content->adjustSize();
    // A short body gets its own height; a taller one stops at kMaxBodyHeight and scrolls. The
    // value is fixed, so rows added later need another call.
    m_scroll->setFixedHeight(std::min(kMaxBodyHeight, content->sizeHint().height()));
    adjustSize();
}

void CircleInfoDialog::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // Read at each paint, so the card takes the theme of that moment, unlike the title and
    // dividers, whose colours were set on construction.
    p.setBrush(ThemeManager::currentOrFallbackTheme().card);
    p.drawRoundedRect(rect(), 12, 12);
}

void CircleInfoDialog::dismiss()
{
    // Without a navigator above the dialog, nothing happens.
    if (Navigator *navigator = Navigator::maybeOf(this))
        navigator->removeRoute(this);
}

void CircleInfoDialog::show(QWidget *context, CircleInfoDialog *dialog)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    // A click beside the dialog closes it too.
    options.barrierDismissible = true;
    // Not awaited: the caller goes on at once while the dialog is open.
    startDetached(Navigator::showDialog(context, dialog, options), "circle info dialog");
}
