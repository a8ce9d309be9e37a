/*
 * Draws the room's SVG pictures from the resources into transparent pixmaps.
 */
#include "app/views/voice_live/view/live_picture.h"

#include <QPainter>
#include <QSvgRenderer>

namespace voice_live {

QString livePicturePath(const QString &name)
{
    return QStringLiteral(":/assets/images/live/%1.svg").arg(name);
}

QPixmap livePicture(const QString &name, QSize size, qreal ratio)
{
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    // Set before the painter opens: 18 by 18 at ratio 2 has 36 by 36 pixels, yet is drawn in 18 by
    // 18 coordinates.
    pixmap.setDevicePixelRatio(ratio);
    QSvgRenderer renderer(livePicturePath(name));
    QPainter painter(&pixmap);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size)));
    return pixmap;
}

} // namespace voice_live
