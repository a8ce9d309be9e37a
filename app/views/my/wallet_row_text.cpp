/*
 * Draws one named region of a row layout by passing its rectangle, text and font to the shared
 * label drawer.
 */
#include "app/views/my/wallet_row_text.h"

#include <QFont>

#include "app/components/list/laid_labels.h"
#include "app/components/list/row_layout.h"

namespace wallet_row_text {

QFont font(const QFont &base, int pixelSize, bool bold)
{
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

void paint(QPainter *painter, LaidLabels &labels, const QFont &base, const RowLayout &layout,
           const QString &region, const QColor &colour, int pixelSize, bool bold, Qt::Alignment align)
{
    if (!layout.contains(region))
        return;
    // Callers give only the horizontal alignment, since vertical centring is added here.
    labels.draw(painter, layout.rect(region), layout.text(region), font(base, pixelSize, bold), colour,
                align | Qt::AlignVCenter);
}

} // namespace wallet_row_text
