#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class RowLayout;

namespace meeting_rows {

// Draws the text of `region` of a painted meeting row in its rectangle, in one line cut with an ellipsis.
void drawRegionText(QPainter *painter, const RowLayout &layout, const QString &region, const QColor &color,
                    int pixelSize, QFont::Weight weight, int alignment = Qt::AlignLeft | Qt::AlignVCenter);

} // namespace meeting_rows
