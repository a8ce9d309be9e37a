#include "runner/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace app_icon {
namespace {

// The artwork on a 256-unit canvas: a blue rounded square with a white speech bubble holding three dots.
// Drawn with paths rather than loaded from a vector file, which would cost start-up time for parsing.
void paintArtwork(QPainter &painter)
{
    QLinearGradient background(QPointF(8, 8), QPointF(248, 248));
    background.setColorAt(0, QColor(0x3D, 0x8B, 0xFF));
    background.setColorAt(1, QColor(0x1F, 0x5F, 0xD6));
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(8, 8, 240, 240), 56, 56);

    QPainterPath bubble(QPointF(128, 52));
    bubble.cubicTo(79.4, 52, 40, 83.8, 40, 123);
    bubble.cubicTo(40, 145.4, 52.9, 165.4, 73, 178.4);
    bubble.lineTo(66, 210);
    bubble.lineTo(104.6, 189.7);
    bubble.cubicTo(112, 191.3, 119.9, 192.1, 128, 192.1);
    bubble.cubicTo(176.6, 192.1, 216, 160.3, 216, 121.1);
    bubble.cubicTo(216, 81.9, 176.6, 52, 128, 52);
    bubble.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(bubble);

    painter.setBrush(QColor(0x1F, 0x5F, 0xD6));
    for (const qreal x : {92.0, 128.0, 164.0})
        painter.drawEllipse(QPointF(x, 123), 12, 12);
}

} // namespace

QImage imageAt(int size)
{
    if (size <= 0)
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.scale(size / 256.0, size / 256.0);
    paintArtwork(painter);
    painter.end();
    return image;
}

QIcon programIcon()
{
    QIcon icon;
    for (const int size : kSizes) {
        const QImage image = imageAt(size);
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

} // namespace app_icon
