/*
 * Builds and paints two rounded panels, a card around a QR code and a box with a save button, and
 * draws their small marks with QPainter instead of loading pictures. Both panels lay out their
 * children once in the constructor; paintEvent fills only the background through a shared helper,
 * and the children paint themselves on top. The box just passes its button's click on as a signal,
 * so the saving happens in whatever connects to it.
 */
#include "app/views/contact/widget/qr_card.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/components/qr_code_view.h"
#include "app/theme/theme_manager.h"
#include "app/views/contact/utils/contact_page_kit.h"
#include "l10n/s.h"

namespace {

constexpr int kQrCardRadius = 10;
constexpr int kQrCardContentWidth = 224;
constexpr int kQrSaveWidth = 108;

// Pixels outside the rounded path are left untouched, so the corners show what lies behind the
// widget. The colour is read on each paint, so a repaint picks up the current theme.
void paintQrRounded(QWidget *widget)
{
    QPainter painter(widget);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(widget->rect()), kQrCardRadius, kQrCardRadius);
    painter.fillPath(path, ThemeManager::currentCardColor());
}

// Two overlapping sheets.
class QrCopyMark : public QWidget {
public:
    QrCopyMark(const QColor &color, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(14, 14);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 1.2));
        // Without a brush both outlines stay visible where the sheets overlap, x 4 to 10 and y 3.5
        // to 10.3.
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(1, 3.5, 9, 9.5), 1.5, 1.5);
        painter.drawRoundedRect(QRectF(4, 0.8, 9, 9.5), 1.5, 1.5);
    }

private:
    QColor m_color;
};

// An arrow into a tray: the save mark, in the theme's text colour.
QPixmap qrSavePixmap(qreal ratio)
{
    // With a ratio of 2 the pixmap has 36 x 36 pixels, yet the drawing below still uses 18 x 18
    // coordinates because the device pixel ratio scales them.
    QPixmap pixmap(QSize(18, 18) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ThemeManager::currentTextColor(), 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawLine(QPointF(9, 2), QPointF(9, 11.5));
    painter.drawPolyline(QPolygonF({QPointF(5, 8), QPointF(9, 12), QPointF(13, 8)}));
    painter.drawPolyline(QPolygonF({QPointF(2, 11), QPointF(2, 16), QPointF(16, 16), QPointF(16, 11)}));
    return pixmap;
}

} // namespace

QrCard::QrCard(const QString &tip, QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrCard"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(kPadding, kPadding, kPadding, kPadding);
    column->setSpacing(0);
    m_header = new QHBoxLayout;
    m_header->setContentsMargins(0, 0, 0, 0);
    m_header->setSpacing(12);
    // The header row is still empty here; its place above the code is fixed now, so widgets added
    // later through header() land there.
    column->addLayout(m_header);
    column->addSpacing(22);
    m_code = new QrCodeView(kCodeSide, this);
    column->addWidget(m_code, 0, Qt::AlignHCenter);
    column->addSpacing(10);
    m_tip = contact_page_kit::text(tip, 16, this);
    m_tip->setObjectName(QStringLiteral("qrTip"));
    m_tip->setAlignment(Qt::AlignCenter);
    column->addWidget(m_tip);
    column->addSpacing(10);
    // The wider of the two contents decides: max(224, 254) + 2 * 30 = 314.
    setMinimumWidth(std::max(kQrCardContentWidth, kCodeSide) + 2 * kPadding);
}

void QrCard::paintEvent(QPaintEvent *)
{
    paintQrRounded(this);
}

QrSaveBox::QrSaveBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("qrSaveBox"));
    setFixedWidth(kQrSaveWidth);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(5);
    m_icon = new QPushButton(this);
    m_icon->setObjectName(QStringLiteral("qrSave"));
    // The button has no text of its own, so a screen reader needs this name.
    m_icon->setAccessibleName(S::current()->save());
    m_icon->setFlat(true);
    m_icon->setCursor(Qt::PointingHandCursor);
    m_icon->setFixedSize(18, 18);
    m_icon->setIconSize(QSize(18, 18));
    m_icon->setIcon(QIcon(qrSavePixmap(2.0)));
    m_icon->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;padding:0;}"));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    QLabel *label = contact_page_kit::text(S::current()->save(), 14, this);
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    connect(m_icon, &QPushButton::clicked, this, &QrSaveBox::saveClicked);
}

void QrSaveBox::paintEvent(QPaintEvent *)
{
    paintQrRounded(this);
}

QWidget *qrCopyIcon(const QColor &color, QWidget *parent)
{
    return new QrCopyMark(color, parent);
}
