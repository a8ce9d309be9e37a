/*
 * Draws the card and close button shared by the sign-in popups, and puts a popup on a navigator or
 * takes it off. The close button comes unconnected; its owner must wire it, because a tap on the
 * barrier does not close the popup.
 */
#include "app/views/circle/widget/sign_in_popup.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>

#include "app/desktop/desktop_workspace.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"

namespace sign_in_popup {

Card::Card(QColor top, qreal middleAt, QColor middle, std::function<void(QPainter &, const QRect &)> lights,
           QWidget *parent)
    : QWidget(parent), m_top(top), m_middleAt(middleAt), m_middle(middle), m_lights(std::move(lights))
{
}

void Card::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient fill(0, 0, 0, height());
    fill.setColorAt(0, m_top);
    fill.setColorAt(m_middleAt, m_middle);
    fill.setColorAt(1, Qt::white);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(rect(), 16, 16);
    // The decoration is painted last, over the gradient, with the same painter and its current
    // settings; an empty function leaves the plain card.
    if (m_lights)
        m_lights(p, rect());
}

QPushButton *closeButton(const QString &objectName, QWidget *parent)
{
    auto *close = new QPushButton(QStringLiteral("✕"), parent);
    close->setObjectName(objectName);
    close->setCursor(Qt::PointingHandCursor);
    close->setFixedSize(36, 36);
    close->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid white; border-radius: 18px; "
                                        "color: white; font-size: 16px; background: transparent; }"));
    return close;
}

// Returns without waiting for the dialog to close, as the task runs detached.
void open(QWidget *context, QWidget *popup, const QColor &barrier, const char *what)
{
    NavigatorDialogOptions options;
    options.useRootNavigator = desktop_workspace::useRootNavigator(context);
    options.barrierColor = barrier;
    options.barrierDismissible = false;
    startDetached(Navigator::showDialog(context, popup, options), what);
}

// Does nothing when the popup is not on a navigator.
void dismiss(QWidget *popup)
{
    if (Navigator *navigator = Navigator::maybeOf(popup))
        navigator->removeRoute(popup);
}

} // namespace sign_in_popup
