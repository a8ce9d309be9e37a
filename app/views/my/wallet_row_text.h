#pragma once

#include <Qt>

class QColor;
class QFont;
class QPainter;
class QString;
class RowLayout;

// One text region of a painted wallet row: the region's text in `base` at `pixelSize`, one line, cut with an
// ellipsis to the region's width. A region the row did not lay out paints nothing.
namespace wallet_row_text {

void paint(QPainter *painter, const QFont &base, const RowLayout &layout, const QString &region,
           const QColor &colour, int pixelSize, bool bold, Qt::Alignment align);

} // namespace wallet_row_text
