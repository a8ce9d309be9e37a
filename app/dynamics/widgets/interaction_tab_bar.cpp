/*
 * Draws a fixed-height strip of equal tabs and turns left clicks into a change of the chosen one.
 * Painting and hit testing take their rectangles from tabRect, so a click lands on the tab drawn
 * there. A click goes through setCurrentIndex, as a call from outside does, and that schedules a
 * repaint before it signals. Badge counts live in a list of their own, which may be shorter than
 * the titles.
 */
#include "app/dynamics/widgets/interaction_tab_bar.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

#include "app/theme/theme_manager.h"

InteractionTabBar::InteractionTabBar(QStringList titles, QWidget *parent)
    : QWidget(parent), m_titles(std::move(titles))
{
    setObjectName(QStringLiteral("interactionTabBar"));
    setFixedHeight(kHeight);
    setCursor(Qt::PointingHandCursor);
}

void InteractionTabBar::setCurrentIndex(int index)
{
    if (index < 0 || index >= m_titles.size() || index == m_current)
        return;
    // Stored before the signal goes out: a slot that reads currentIndex() gets the new tab, and
    // one that sets the same index again stops at the guard above.
    m_current = index;
    update();
    emit currentChanged(index);
}

void InteractionTabBar::setBadges(const QList<std::optional<int>> &counts)
{
    m_counts = counts;
    update();
}

QString InteractionTabBar::badgeText(int index) const
{
    // The bounds are tested before the element is read, and the optional before its value.
    if (index < 0 || index >= m_counts.size() || !m_counts[index] || *m_counts[index] <= 0)
        return {};
    return QString::number(std::min(*m_counts[index], kMaxBadge));
}

QRect InteractionTabBar::tabRect(int index) const
{
    // At least 1, so that a bar without titles does not divide by zero.
    const int n = std::max<int>(1, int(m_titles.size()));
    // Both edges come from one formula, so rounding leaves no gap between neighbours: 100 px over
    // 3 tabs gives edges 0, 33, 66 and 100.
    const int left = width() * index / n;
    return QRect(left, 0, width() * (index + 1) / n - left, height());
}

QSize InteractionTabBar::sizeHint() const
{
    return QSize(360, kHeight);
}

void InteractionTabBar::paintEvent(QPaintEvent *)
{
    const AppTheme theme = ThemeManager::currentOrFallbackTheme();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), theme.card);
    for (int i = 0; i < m_titles.size(); ++i) {
        const QRect tab = tabRect(i);
        const bool chosen = i == m_current;
        QFont font = this->font();
        font.setPixelSize(15);
        font.setBold(chosen);
        painter.setFont(font);
        painter.setPen(chosen ? theme.onSurface : QColor(0x99, 0x99, 0x99));
        // Measured while the title's font is set; the badge below is placed by it after the font
        // has changed.
        const int textWidth = painter.fontMetrics().horizontalAdvance(m_titles[i]);
        painter.drawText(tab, Qt::AlignCenter, m_titles[i]);
        if (chosen) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0x00, 0x63, 0xFF));
            painter.drawRoundedRect(QRectF(tab.center().x() - 10, tab.bottom() - 4, 20, 3), 1.5, 1.5);
        }
        const QString badge = badgeText(i);
        if (!badge.isEmpty()) {
            QFont small = this->font();
            small.setPixelSize(10);
            painter.setFont(small);
            // With a height of 16 and a radius of 8 the least width gives a circle, and longer
            // text stretches it to a pill.
            const int w = std::max(16, painter.fontMetrics().horizontalAdvance(badge) + 8);
            const QRectF box(tab.center().x() + textWidth / 2.0 + 1, tab.center().y() - 16, w, 16);
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xFF, 0x3B, 0x30));
            painter.drawRoundedRect(box, 8, 8);
            painter.setPen(Qt::white);
            painter.drawText(box, Qt::AlignCenter, badge);
        }
    }
}

void InteractionTabBar::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    for (int i = 0; i < m_titles.size(); ++i) {
        if (tabRect(i).contains(event->position().toPoint())) {
            setCurrentIndex(i);
            return;
        }
    }
}
