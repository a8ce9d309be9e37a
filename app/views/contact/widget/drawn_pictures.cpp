/*
 * Renders a picture once for each url, box, pixel ratio and radius, and serves repeated requests
 * from a cache limited by pixel count.
 */
#include "app/views/contact/widget/drawn_pictures.h"

#include <QPainter>
#include <QPainterPath>

DrawnPictures::DrawnPictures(int maxPixels) : m_drawn(maxPixels) {}

QImage DrawnPictures::drawn(const QString &url, const QImage &picture, const QSize &box, qreal dpr,
                            qreal radius)
{
    if (picture.isNull() || box.isEmpty())
        return {};
    // The picture itself is not in the key, so new content under the same url appears only after
    // clear() or eviction.
    const QString key =
        QStringLiteral("%1x%2@%3r%4 ").arg(box.width()).arg(box.height()).arg(dpr).arg(radius) + url;
    if (const QImage *known = m_drawn.object(key))
        return *known;
    const QSize pixels = (QSizeF(box) * dpr).toSize();
    QImage drawn(pixels, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    {
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        if (radius > 0) {
            QPainterPath clip;
            clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(pixels)), radius * dpr, radius * dpr);
            p.setClipPath(clip);
        }
        const QSize scaled = picture.size().scaled(pixels, Qt::KeepAspectRatioByExpanding);
        QRect target(QPoint(0, 0), scaled);
        target.moveCenter(QRect(QPoint(0, 0), pixels).center());
        p.drawImage(target, picture);
    }
    drawn.setDevicePixelRatio(dpr);
    // The cost is the pixel count: 50x50 at ratio 2 costs 10000. The cache owns its own copy,
    // which insert() may delete at once.
    m_drawn.insert(key, new QImage(drawn), std::max(1, pixels.width() * pixels.height()));
    return drawn;
}
