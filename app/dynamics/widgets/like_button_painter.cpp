/*
 * Draws the like button's heart and count and supplies the geometry, text and font behind them,
 * all without state. paint() composes the still picture from these parts, while LikeButton takes
 * the same parts one by one for its animated frames, which keeps both drawings aligned.
 */
#include "app/dynamics/widgets/like_button_painter.h"

#include <QPainter>
#include <QPainterPath>

#include "app/dynamics/widgets/markup_text_layout.h"

// The path climbs from the bottom point up the left side, dips to the notch in the middle and
// mirrors back down the right. Coordinates are fractions of the box, so the heart scales with it.
// The control points at -0.08 and 1.08 of the width lie outside the box, but the curve stays
// inside.
QPainterPath LikeButtonPainter::heartPath(const QRectF &box)
{
    const qreal w = box.width();
    const qreal h = box.height();
    const QPointF o = box.topLeft();
    QPainterPath path;
    path.moveTo(o + QPointF(w / 2, h * 0.95));
    path.cubicTo(o + QPointF(w * 0.1, h * 0.62), o + QPointF(-w * 0.08, h * 0.22),
                 o + QPointF(w * 0.27, h * 0.1));
    path.cubicTo(o + QPointF(w * 0.4, h * 0.06), o + QPointF(w * 0.48, h * 0.18),
                 o + QPointF(w / 2, h * 0.26));
    path.cubicTo(o + QPointF(w * 0.52, h * 0.18), o + QPointF(w * 0.6, h * 0.06),
                 o + QPointF(w * 0.73, h * 0.1));
    path.cubicTo(o + QPointF(w * 1.08, h * 0.22), o + QPointF(w * 0.9, h * 0.62),
                 o + QPointF(w / 2, h * 0.95));
    path.closeSubpath();
    return path;
}

QString LikeButtonPainter::countText(long long likes)
{
    return likes > 0 ? QString::number(likes) : QString();
}

QRect LikeButtonPainter::heartRect(const QRect &area)
{
    // In an area 44 wide from 0 the centre is 21, so the heart starts at 21 - 10 + 1 = 12 and
    // leaves 12 on both sides.
    return {area.center().x() - kHeart / 2 + 1, area.top(), kHeart, kHeart};
}

QRect LikeButtonPainter::countRect(const QRect &area)
{
    // With the area's top at 0 the count takes rows 22 to 35, a gap of 2 below the heart.
    return {area.left(), area.top() + kHeart + 2, area.width(), kCountHeight};
}

void LikeButtonPainter::paint(QPainter &painter, const QRect &area, bool liked, long long likes,
                              const QColor &outline, const QColor &countColor)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset leaves room for the 1.5 wide outline. LikeButton::paintEvent() uses the same
    // inset, so the heart does not jump when an animation starts or ends.
    paintHeart(painter, QRectF(heartRect(area)).adjusted(2, 2, -2, -2), liked, outline);
    const QString count = countText(likes);
    if (!count.isEmpty()) {
        painter.setFont(countFont(painter.font()));
        painter.setPen(countColor);
        painter.drawText(countRect(area), Qt::AlignHCenter | Qt::AlignTop, count);
    }
    painter.restore();
}

// Outlining leaves the painter's pen and brush changed, so a caller that needs the old ones saves
// the painter first, as paint() does.
void LikeButtonPainter::paintHeart(QPainter &painter, const QRectF &box, bool liked, const QColor &outline)
{
    const QPainterPath heart = heartPath(box);
    if (liked) {
        painter.fillPath(heart, kLiked);
    } else {
        painter.setPen(QPen(outline, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(heart);
    }
}

QFont LikeButtonPainter::countFont(const QFont &base)
{
    QFont f = base;
    // Pixel sizes are whole numbers in QFont; the cast drops a fraction.
    f.setPixelSize(int(SpecialTextLayout::pixelSizeOf(11)));
    return f;
}
