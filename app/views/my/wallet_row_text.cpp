#include "app/views/my/wallet_row_text.h"

#include <QFontMetrics>
#include <QPainter>

#include "app/components/list/row_layout.h"

namespace wallet_row_text {

void paint(QPainter *painter, const QFont &base, const RowLayout &layout, const QString &region,
           const QColor &colour, int pixelSize, bool bold, Qt::Alignment align)
{
    if (!layout.contains(region))
        return;
    QFont font = base;
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    painter->setFont(font);
    painter->setPen(colour);
    const QRect rect = layout.rect(region);
    const QString shown = QFontMetrics(font).elidedText(layout.text(region), Qt::ElideRight, rect.width());
    painter->drawText(rect, align | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

} // namespace wallet_row_text
