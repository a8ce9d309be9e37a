#pragma once

#include <Qt>

class QColor;
class LaidLabels;
class QFont;
class QPainter;
class QString;
class RowLayout;

// One text region of a painted wallet row: the region's text in `base` at `pixelSize`, one line, cut with an
// ellipsis to the region's width, from the delegate's laid-out labels. A region the row did not lay out
// paints nothing.
namespace wallet_row_text {

// The base font at `pixelSize`, bold or not.
QFont font(const QFont &base, int pixelSize, bool bold);

void paint(QPainter *painter, LaidLabels &labels, const QFont &base, const RowLayout &layout,
           const QString &region, const QColor &colour, int pixelSize, bool bold, Qt::Alignment align);

} // namespace wallet_row_text
