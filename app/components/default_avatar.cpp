/*
 * Draws the avatar picture once in code and paints it into boxes of other shapes by scaling and
 * clipping.
 */
#include "app/components/default_avatar.h"

#include <QPainter>
#include <QPainterPath>

namespace {
constexpr int kSide = 240;
}

const QImage &DefaultAvatar::image()
{
    // Built on the first call and then shared; the language makes this initialisation run once
    // even with concurrent callers.
    static const QImage picture = [] {
        QImage img(kSide, kSide, QImage::Format_ARGB32_Premultiplied);
        img.fill(QColor(0xDD, 0xE3, 0xEA));
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0xFF, 0xFF));
        // Head.
        p.drawEllipse(QPointF(kSide / 2.0, kSide * 0.40), kSide * 0.18, kSide * 0.18);
        // Shoulders: the top of a wide ellipse cut by the bottom edge.
        p.drawEllipse(QPointF(kSide / 2.0, kSide * 1.02), kSide * 0.36, kSide * 0.36);
        return img;
    }();
    return picture;
}

void DefaultAvatar::paintCover(QPainter &painter, const QRect &box)
{
    const QImage &img = image();
    // A 100 × 50 box at the origin gives a 100 × 100 picture placed at (0, -25), so the clip cuts
    // 25 px from the top and the bottom.
    const QSize drawn = img.size().scaled(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRect target(box.center().x() + 1 - drawn.width() / 2, box.center().y() + 1 - drawn.height() / 2,
                       drawn.width(), drawn.height());
    painter.save();
    painter.setClipRect(box, Qt::IntersectClip);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, img);
    painter.restore();
}
