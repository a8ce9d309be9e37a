/*
 * Draws an on/off switch over QAbstractButton, which supplies the checked state, the clicks and
 * the keyboard handling. Only the painting is done here, from the current state and theme, with no
 * animation between the two positions.
 */
#include "app/views/chat/widget/chat_setting_switch.h"

#include <QPainter>
#include <QPainterPath>

#include "app/theme/theme_manager.h"

ChatSettingSwitch::ChatSettingSwitch(QColor activeColor, QWidget *parent)
    : QAbstractButton(parent), m_active(activeColor)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(kWidth, kHeight);
    // Reachable with Tab, while a mouse click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
}

void ChatSettingSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        painter.setOpacity(0.5);
    const bool dark = ThemeManager::currentOrFallbackTheme().dark;
    const QColor track =
        isChecked() ? m_active : (dark ? QColor(0x48, 0x48, 0x4A) : QColor(0xE3, 0xE3, 0xE6));
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    painter.fillPath(path, track);
    // Leaves a gap of 2 above and below: a height of 31 would give a box of 30 and a knob of 26.
    const qreal knob = box.height() - 4;
    const qreal x = isChecked() ? box.right() - 2 - knob : box.left() + 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QRectF(x, box.top() + 2, knob, knob));
}
