#include "runner/badge_icon.h"

#include <QPainter>

namespace badge_icon {

QImage drawBadge(const QImage &base, int size)
{
    if (base.isNull() || size <= 0)
        return QImage();
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return QImage();
    image.fill(Qt::transparent);

    const float s = static_cast<float>(size);
    const float d = 0.45f * s;
    const float m = 0.06f * s;

    QPainter painter(&image);
    if (!painter.isActive())
        return QImage();
    painter.drawImage(QRectF(0, 0, s, s), base);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kRingColour));
    painter.drawEllipse(QRectF(s - d - m, s - d - m, d, d));
    painter.setBrush(QColor::fromRgba(kDotColour));
    painter.drawEllipse(QRectF(s - d, s - d, d - 2 * m, d - 2 * m));
    painter.end();
    return image;
}

} // namespace badge_icon
