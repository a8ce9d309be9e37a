#pragma once

#include <QColor>
#include <QPainterPath>
#include <QSizeF>

class QPainter;

// The arrow of a popup menu, pointing at the menu's anchor: down when the menu sits above the anchor,
// up when it sits below. It overlaps the menu by one pixel so no seam shows between them.
class TrianglePainter {
public:
    explicit TrianglePainter(bool isDown, QColor color = QColor::fromRgba(0xC1232323));

    bool isDown() const { return m_isDown; }
    QColor color() const { return m_color; }

    // The arrow's outline in a box of `size`: down (0, -1) → (w, -1) → (w / 2, h); up (w / 2, 0) →
    // (0, h + 1) → (w, h + 1).
    QPainterPath path(const QSizeF &size) const;
    void paint(QPainter *painter, const QSizeF &size) const;

private:
    bool m_isDown;
    QColor m_color;
};
