/*
 * Runs the paint callback once per pixel ratio, so it must draw the same picture each time.
 */
#include "app/styles/painted_icon.h"

#include <QPainter>
#include <QPixmap>

QIcon paintedIcon(int side, const std::function<void(QPainter &, qreal side)> &paint)
{
    QIcon icon;
    for (const qreal dpr : {1.0, 2.0}) {
        QPixmap pixmap(int(side * dpr), int(side * dpr));
        pixmap.fill(Qt::transparent);
        {
            QPainter p(&pixmap);
            p.setRenderHint(QPainter::Antialiasing);
            // At ratio 2 the callback's 0..side range fills the doubled pixmap.
            p.scale(dpr, dpr);
            paint(p, side);
        }
        pixmap.setDevicePixelRatio(dpr);
        icon.addPixmap(pixmap);
    }
    return icon;
}
