/*
 * Paints a rounded card whose width is fixed by the constructor and whose preferred height comes
 * from its layout. A layout must be installed before sizeHint() is called, since it is
 * dereferenced there.
 */
#include "app/desktop/desktop_alert_card.h"

#include <QDialogButtonBox>
#include <QIcon>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

#include "app/router/navigator.h"
#include "app/theme/theme_manager.h"

namespace {

constexpr qreal kAlertCornerRadius = 12;

} // namespace

DesktopAlertCard::DesktopAlertCard(int width, QWidget *parent) : QWidget(parent), m_width(width)
{
    // The area outside the rounded corners is left unpainted and must let what lies behind show
    // through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void DesktopAlertCard::styleButtons(QDialogButtonBox *buttons)
{
    for (QAbstractButton *b : buttons->buttons()) {
        // Some styles put a dark icon on standard buttons; these are text buttons.
        b->setIcon(QIcon());
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(QStringLiteral("QPushButton{background:transparent;border:none;color:#0063FF;"
                                        "font-size:15px;padding:8px 12px;}"
                                        "QPushButton:pressed{background:rgba(0,99,255,0.12);}"));
    }
    if (QPushButton *close = buttons->button(QDialogButtonBox::Close)) {
        connect(close, &QPushButton::clicked, this, [this] {
            // The navigator is looked up at click time, so the buttons can be styled before the
            // card is placed on one; without a navigator the click does nothing.
            if (Navigator *nav = Navigator::maybeOf(this))
                nav->removeRoute(this);
        });
    }
}

QSize DesktopAlertCard::sizeHint() const
{
    // Wrapped text needs more height on a narrower card, so the height is asked for at m_width
    // where the layout supports it.
    const int h =
        layout()->hasHeightForWidth() ? layout()->heightForWidth(m_width) : layout()->sizeHint().height();
    return QSize(m_width, h);
}

void DesktopAlertCard::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kAlertCornerRadius, kAlertCornerRadius);
    painter.fillPath(shape, ThemeManager::currentCardColor());
}
