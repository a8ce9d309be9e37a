/*
 * Fills the widget, fixed at one pixel high, with the divider colour between the two insets.
 */
#include "app/components/theme_divider.h"

#include <QPainter>

#include "app/theme/theme_manager.h"

ThemeDivider::ThemeDivider(QWidget *parent, int leftInset, int rightInset, qreal opacity)
    : QWidget(parent), m_leftInset(leftInset), m_rightInset(rightInset), m_opacity(opacity)
{
    setFixedHeight(1);
}

void ThemeDivider::paintEvent(QPaintEvent *)
{
    QColor line = ThemeManager::currentOrFallbackTheme().divider;
    // setAlphaF replaces the theme colour's own alpha, which stays in force at full opacity.
    if (m_opacity < 1.0)
        line.setAlphaF(m_opacity);
    QPainter(this).fillRect(rect().adjusted(m_leftInset, 0, -m_rightInset, 0), line);
}
