/*
 * Paints one named region of a meeting row; the rectangle and the string both come from the row's
 * layout, so drawing follows the geometry computed there.
 */
#include "app/views/meeting/meeting_row_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/components/list/row_layout.h"

namespace meeting_rows {

void drawRegionText(QPainter *painter, const RowLayout &layout, const QString &region, const QColor &color,
                    int pixelSize, QFont::Weight weight, int alignment)
{
    const QRect rect = layout.rect(region);
    QFont font = painter->font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    // The painter keeps this font and pen after the call.
    painter->setFont(font);
    painter->setPen(color);
    painter->drawText(rect, alignment,
                      QFontMetrics(font).elidedText(layout.text(region), Qt::ElideRight, rect.width()));
}

} // namespace meeting_rows
