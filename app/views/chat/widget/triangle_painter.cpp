/*
 * Builds the arrow as a closed three-point path and fills it with one colour. In a 10 by 5 box,
 * down gives (0, -1), (10, -1), (5, 5).
 */
#include "app/views/chat/widget/triangle_painter.h"

#include <QPainter>

TrianglePainter::TrianglePainter(bool isDown, QColor color) : m_isDown(isDown), m_color(color) {}

QPainterPath TrianglePainter::path(const QSizeF &size) const
{
    const qreal w = size.width();
    const qreal h = size.height();
    QPainterPath p;
    if (m_isDown) {
        p.moveTo(0, -1);
        p.lineTo(w, -1);
        p.lineTo(w / 2, h);
    } else {
        p.moveTo(w / 2, 0);
        p.lineTo(0, h + 1);
        p.lineTo(w, h + 1);
    }
    p.closeSubpath();
    return p;
}

void TrianglePainter::paint(QPainter *painter, const QSizeF &size) const
{
    // Keeps the hint, pen and brush from leaking into the caller's later drawing.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(m_color);
    painter->drawPath(path(size));
    painter->restore();
}
