#pragma once

#include <QRectF>
#include <QSizeF>
#include <Qt>

class QPainter;
class SvgaMovie;

// Draws movie frames with QPainter: each sprite in order, with its frame's alpha, transform, clip path,
// picture in the layout rectangle and vector shapes; a sprite with a matte is drawn through its mask.
namespace svga_renderer {

// Where a view box of `viewBox` goes inside `target`: as large as fits, aspect kept, placed by `alignment`.
QRectF fitted(QSizeF viewBox, const QRectF &target, Qt::Alignment alignment = Qt::AlignCenter);

// Paints frame `frame` (nothing when out of range) fitted into `target`. Pictures are scaled with the fast
// filter: effects move quickly and cover the screen.
void paintFrame(QPainter &painter, const SvgaMovie &movie, int frame, const QRectF &target,
                Qt::Alignment alignment = Qt::AlignCenter);

} // namespace svga_renderer
