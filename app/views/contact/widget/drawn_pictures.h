#pragma once

#include <QCache>
#include <QImage>
#include <QString>

class QSize;

// Pictures of painted rows as drawn: cropped to cover their box (centred), scaled to the device's pixels and,
// with a radius, rounded. A scroll draws the same few covers and tiles again and again; each is scaled once.
class DrawnPictures {
public:
    // At most `maxPixels` device pixels kept.
    explicit DrawnPictures(int maxPixels);

    // `picture` (the decoded picture of `url`) drawn for `box` at `dpr`; null for a null picture or box.
    QImage drawn(const QString &url, const QImage &picture, const QSize &box, qreal dpr, qreal radius = 0);
    void clear() { m_drawn.clear(); }

private:
    QCache<QString, QImage> m_drawn;
};
