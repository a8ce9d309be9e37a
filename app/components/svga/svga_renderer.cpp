/*
 * Paints one frame of a movie into a target rectangle. paintFrame() fits the view box, builds the
 * transform from view box to device and goes through the sprites in list order, later ones over
 * earlier ones. A plain sprite goes straight to drawSprite(); a masked one goes through
 * drawMatted(), which calls drawSprite() twice on layers of its own. Transforms are passed down
 * and set whole, never added to what the painter holds.
 */
#include "app/components/svga/svga_renderer.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPen>

#include <algorithm>

#include "app/components/svga/svga_movie.h"

namespace svga_renderer {

namespace {

void drawShapes(QPainter &painter, const SvgaMovie::Frame &frame, const QTransform &spriteToDevice)
{
    // Vector edges are smoothed; pictures are not (their own pixels carry the edges).
    painter.setRenderHint(QPainter::Antialiasing, true);
    for (const SvgaMovie::Shape &shape : frame.shapes) {
        // Qt applies the left factor first: shape space to sprite space, then to the device.
        // Setting it whole keeps one shape's transform out of the next.
        painter.setTransform(shape.transform * spriteToDevice);
        const SvgaMovie::Style &style = shape.style;
        painter.setBrush(style.fill ? QBrush(*style.fill) : QBrush(Qt::NoBrush));
        // The width test matters because Qt draws a pen of width 0 as a one-pixel line; it also
        // keeps the divisions below from dividing by zero.
        if (style.stroke && style.strokeWidth > 0) {
            QPen pen(*style.stroke, style.strokeWidth, Qt::SolidLine, style.lineCap, style.lineJoin);
            if (style.miterLimit > 0)
                pen.setMiterLimit(style.miterLimit);
            // The dash is given in the shape's units; Qt counts it in pen widths.
            if (style.dash > 0 || style.gap > 0) {
                const double width = style.strokeWidth;
                // With width 4, a dash of 8 and a gap of 2 become 2 and 0.5. The floor of 0.01
                // keeps a zero entry out of the pattern when just one of the two is set.
                pen.setDashPattern({std::max(style.dash / width, 0.01), std::max(style.gap / width, 0.01)});
                pen.setDashOffset(style.dashOffset / width);
            }
            painter.setPen(pen);
        } else {
            painter.setPen(Qt::NoPen);
        }
        painter.drawPath(shape.path);
    }
}

// One sprite's frame with its own alpha, transform and clip; `outer` maps view-box space to the device.
void drawSprite(QPainter &painter, const SvgaMovie &movie, const SvgaMovie::Sprite &sprite, int n,
                const QTransform &outer)
{
    // A sprite may have fewer frames than the movie; past its last one it draws nothing.
    if (n >= sprite.frames.size())
        return;
    const SvgaMovie::Frame &frame = sprite.frames[n];
    // Written as a negation so that a NaN alpha is skipped too.
    if (!(frame.alpha > 0))
        return;
    painter.save();
    const QTransform spriteToDevice = frame.transform * outer;
    painter.setTransform(spriteToDevice);
    painter.setOpacity(painter.opacity() * std::min(frame.alpha, 1.0));
    // The clip is read in the current transform, so it must follow setTransform(); intersecting
    // keeps any clip the caller set.
    if (!frame.clipPath.isEmpty())
        painter.setClipPath(frame.clipPath, Qt::IntersectClip);
    const auto image = movie.images().constFind(sprite.imageKey);
    // Without a picture for the key, or with an empty layout, the shapes below are still drawn.
    if (image != movie.images().cend() && !frame.layout.isEmpty())
        painter.drawImage(frame.layout, *image);
    if (!frame.shapes.isEmpty())
        drawShapes(painter, frame, spriteToDevice);
    painter.restore();
}

// A sprite kept only where its mask sprite paints: each goes into a layer of the device's size, and the mask
// layer is laid over the sprite's with DestinationIn, which clears what the mask leaves uncovered.
void drawMatted(QPainter &painter, const SvgaMovie &movie, const SvgaMovie::Sprite &sprite, int n,
                const QTransform &outer)
{
    const QPaintDevice *device = painter.device();
    const qreal ratio = device->devicePixelRatioF();
    // In device pixels: a 300x200 widget at ratio 2 gets 600x400 layers. With the ratio set on the
    // layer, `outer` fits it unchanged.
    const QSize pixels(int(device->width() * ratio), int(device->height() * ratio));
    const auto layerOf = [&](const SvgaMovie::Sprite &drawn) {
        QImage layer(pixels, QImage::Format_ARGB32_Premultiplied);
        if (layer.isNull())
            return layer;
        layer.setDevicePixelRatio(ratio);
        layer.fill(Qt::transparent);
        QPainter inLayer(&layer);
        inLayer.setRenderHints(painter.renderHints());
        drawSprite(inLayer, movie, drawn, n, outer);
        return layer;
    };
    QImage layer = layerOf(sprite);
    const QImage mask = layerOf(movie.sprites()[sprite.matteIndex]);
    // Without both layers nothing is drawn, rather than the sprite unmasked.
    if (layer.isNull() || mask.isNull())
        return;
    {
        QPainter masking(&layer);
        // The layer is multiplied by the mask's alpha: half-transparent mask pixels halve it, and
        // a mask that draws nothing in this frame hides the sprite.
        masking.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        masking.drawImage(QPointF(0, 0), mask);
    }
    painter.save();
    // The layer already holds device positions, so the painter's transform would apply twice.
    painter.resetTransform();
    painter.drawImage(QPointF(0, 0), layer);
    painter.restore();
}

} // namespace

QRectF fitted(QSizeF viewBox, const QRectF &target, Qt::Alignment alignment)
{
    if (viewBox.isEmpty() || target.isEmpty())
        return QRectF();
    // The smaller ratio fits both sides: a 100x200 box in a 300x300 target scales by 1.5 to
    // 150x300, with x at 75 when centred and 150 when aligned right.
    const qreal scale = std::min(target.width() / viewBox.width(), target.height() / viewBox.height());
    const QSizeF size = viewBox * scale;
    qreal x = target.left() + (target.width() - size.width()) / 2;
    qreal y = target.top() + (target.height() - size.height()) / 2;
    if (alignment & Qt::AlignLeft)
        x = target.left();
    else if (alignment & Qt::AlignRight)
        x = target.right() - size.width();
    if (alignment & Qt::AlignTop)
        y = target.top();
    else if (alignment & Qt::AlignBottom)
        y = target.bottom() - size.height();
    return QRectF(QPointF(x, y), size);
}

void paintFrame(QPainter &painter, const SvgaMovie &movie, int frame, const QRectF &target,
                Qt::Alignment alignment)
{
    if (frame < 0 || frame >= movie.frameCount())
        return;
    const QRectF box = fitted(movie.viewBox(), target, alignment);
    if (box.isEmpty())
        return;
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setRenderHint(QPainter::Antialiasing, false);
    const qreal scale = box.width() / movie.viewBox().width();
    // Scale, then move, then the caller's transform: at scale 1.5 and box corner (75,0), point
    // (10,10) lands on (90,15) before the caller's part.
    const QTransform outer = QTransform::fromScale(scale, scale) *
                             QTransform::fromTranslate(box.x(), box.y()) * painter.worldTransform();
    for (const SvgaMovie::Sprite &sprite : movie.sprites()) {
        if (sprite.isMatte)
            continue;
        if (sprite.matteIndex >= 0)
            drawMatted(painter, movie, sprite, frame, outer);
        else
            drawSprite(painter, movie, sprite, frame, outer);
    }
    painter.restore();
}

} // namespace svga_renderer
