/*
 * Draws a grey outlined picture icon with one line of text below it, and leaves the painter's
 * state as it found it.
 */
#include "app/dynamics/widgets/picture_error_view.h"

#include <QFontMetrics>
#include <QPainter>

namespace picture_error_view {

void paint(QPainter *painter, const QRect &box, const QString &text, const QFont &font)
{
    constexpr int kIcon = 24;
    painter->save();
    const QColor grey(0, 0, 0, qRound(255 * 0.45));
    const int textHeight = QFontMetrics(font).height();
    // Icon and text are centred as one block: with a text height of 16 the block is 40 high, so
    // the icon starts 20 above the centre.
    const QRect icon(box.center().x() - kIcon / 2, box.center().y() - (kIcon + textHeight) / 2, kIcon, kIcon);
    painter->setPen(QPen(grey, 1.5));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(icon).adjusted(2, 4, -2, -4), 2, 2);
    // Two strokes that meet at the icon's centre form a peak inside the frame.
    painter->drawLine(QPointF(icon.left() + 5, icon.bottom() - 7),
                      QPointF(icon.center().x(), icon.center().y()));
    painter->drawLine(QPointF(icon.center().x(), icon.center().y()),
                      QPointF(icon.right() - 5, icon.bottom() - 7));
    painter->setFont(font);
    painter->drawText(QRect(box.left(), icon.bottom() + 2, box.width(), textHeight), Qt::AlignCenter, text);
    painter->restore();
}

} // namespace picture_error_view
