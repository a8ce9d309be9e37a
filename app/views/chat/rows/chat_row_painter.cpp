/*
 * Turns a finished row model into pixels. paint() walks the elements in vector order, so a later
 * one covers an earlier one, and picks the drawing by the element's kind. One translate at the
 * start moves the whole row into place, press highlight included, so the rectangles stay
 * row-relative throughout. Pictures come from a callback and are cropped by fillCover; where none
 * came, a flat placeholder or the default avatar fills the space. paintIcon builds its symbols
 * from lines and paths, and saves and restores the painter itself, so it can also be called alone.
 */
#include "app/views/chat/rows/chat_row_painter.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

#include "app/components/default_avatar.h"
#include "app/components/nine_patch.h"
#include "app/styles/emoji_text.h"
#include "app/styles/f_style.h"
#include "app/views/chat/group/group_event_line.h"
#include "app/views/chat/rows/own_bubble_shade.h"

namespace {

// Scales the image until it covers the rectangle and clips away the excess. A 200x100 image in a
// 100x100 rectangle at x 0 keeps its size and starts at x -50, losing 50 on each side; with
// alignRight it starts at -100, so its right edge stays visible. The image must not be null, as
// its size gives the scale.
void fillCover(QPainter &painter, const QImage &image, const QRectF &rect, qreal radius,
               bool alignRight = false)
{
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(rect, radius, radius);
    // Intersecting keeps a clip the caller has already set; replacing it could let the picture
    // spill outside the area being repainted.
    painter.setClipPath(clip, Qt::IntersectClip);
    const QSizeF scaled = QSizeF(image.size()).scaled(rect.size(), Qt::KeepAspectRatioByExpanding);
    const qreal x = alignRight ? rect.right() - scaled.width() : rect.center().x() - scaled.width() / 2;
    painter.drawImage(QRectF(QPointF(x, rect.center().y() - scaled.height() / 2), scaled), image);
    painter.restore();
}

// Leaves its pen and brush on the painter; paint() sets them again before it draws another shape.
void placeholder(QPainter &painter, const QRectF &rect, qreal radius, bool dark)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark ? QColor(0x3A, 0x3A, 0x3A) : QColor(0xEE, 0xEE, 0xEE));
    painter.drawRoundedRect(rect, radius, radius);
}

void drawText(QPainter &painter, const chat_rows::Element &e)
{
    painter.setFont(e.font);
    painter.setPen(e.color);
    if (e.elide) {
        // The text is cut to the width before drawing, and the single-line flag then keeps a line
        // break in it from starting a second line.
        const QString shown = EmojiText::elidedText(e.font, e.text, Qt::ElideRight, e.rect.width());
        EmojiText::draw(painter, e.rect, e.flags | Qt::TextSingleLine, shown);
    } else {
        EmojiText::draw(painter, e.rect, e.flags, e.text);
    }
}

} // namespace

// The name picks the symbol; an unknown name draws nothing. Some symbols scale with the rectangle,
// others use fixed pixel insets, and a few ignore the colour passed in. Branches may change pen
// and brush freely because the restore at the end undoes it.
void ChatRowPainter::paintIcon(QPainter &painter, const QString &name, const QRectF &r, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The stroke grows with the icon but never gets thinner than 1.4: a 24 wide icon gets 2, a 12
    // wide one 1.4 instead of 1.
    QPen pen(color, std::max<qreal>(1.4, r.width() / 12));
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = r.center();
    if (name.startsWith(QLatin1String("wave"))) {
        // Three arcs opening away from the speaker.
        const bool right = name.endsWith(QLatin1String("right"));
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock. A
        // 90 degree span from 135 is centred on 180 and opens to the left; from -45 it is centred
        // on 0 and opens to the right.
        const int start = right ? 135 * 16 : -45 * 16;
        for (int i = 1; i <= 3; ++i) {
            // The radii are a sixth, a third and half of the width: 3, 6 and 9 for an 18 wide
            // icon.
            const qreal rad = r.width() * i / 6.0;
            const QPointF o(right ? r.right() - r.width() / 6 : r.left() + r.width() / 6, c.y());
            painter.drawArc(QRectF(o.x() - rad, o.y() - rad, 2 * rad, 2 * rad), start, 90 * 16);
        }
    } else if (name == QLatin1String("error")) {
        // Pulled in by one pixel because the stroke is centred on the outline and would otherwise
        // reach outside the rectangle.
        painter.drawEllipse(r.adjusted(1, 1, -1, -1));
        painter.drawLine(QPointF(c.x(), r.top() + r.height() * 0.25),
                         QPointF(c.x(), r.top() + r.height() * 0.58));
        // With the round cap a point is drawn as a dot as wide as the pen, which makes the lower
        // part of the exclamation mark.
        painter.drawPoint(QPointF(c.x(), r.top() + r.height() * 0.74));
    } else if (name == QLatin1String("retry")) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(r);
        painter.setPen(QPen(Qt::white, std::max<qreal>(1.6, r.width() / 9), Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(c.x(), r.top() + r.height() * 0.22),
                         QPointF(c.x(), r.top() + r.height() * 0.58));
        painter.drawPoint(QPointF(c.x(), r.top() + r.height() * 0.77));
    } else if (name == QLatin1String("sending")) {
        // A clock face: the message is on its way.
        painter.drawEllipse(r.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.drawLine(c, QPointF(c.x(), r.top() + r.height() * 0.28));
        painter.drawLine(c, QPointF(r.left() + r.width() * 0.7, c.y()));
    } else if (name == QLatin1String("play")) {
        painter.drawEllipse(r.adjusted(1, 1, -1, -1));
        QPainterPath tri;
        tri.moveTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.3);
        tri.lineTo(r.left() + r.width() * 0.72, c.y());
        tri.lineTo(r.left() + r.width() * 0.42, r.top() + r.height() * 0.7);
        tri.closeSubpath();
        painter.fillPath(tri, color);
    } else if (name == QLatin1String("file")) {
        QPainterPath page;
        // A page with its top right corner cut off. The insets are pixels, not fractions: the
        // white lines lie 14, 19 and 24 below the top, so the rectangle has to be taller than that
        // to hold them.
        page.moveTo(r.left() + 4, r.top());
        page.lineTo(r.right() - 10, r.top());
        page.lineTo(r.right() - 2, r.top() + 8);
        page.lineTo(r.right() - 2, r.bottom());
        page.lineTo(r.left() + 4, r.bottom());
        page.closeSubpath();
        painter.fillPath(page, color);
        painter.setPen(QPen(Qt::white, 1.5));
        for (int i = 0; i < 3; ++i)
            painter.drawLine(QPointF(r.left() + 9, r.top() + 14 + i * 5),
                             QPointF(r.right() - 7, r.top() + 14 + i * 5));
    } else if (name == QLatin1String("location")) {
        QPainterPath pin;
        const qreal rad = r.width() / 2;
        pin.moveTo(c.x(), r.bottom());
        // From 210 degrees, at the lower left, the negative sweep runs clockwise over the top to
        // -30 at the lower right, and closing the path leads back to the tip. The arc ends at
        // three quarters of the width below the top, 15 for a 20 wide pin, so the tip needs a
        // height greater than that.
        pin.arcTo(QRectF(r.left(), r.top(), 2 * rad, 2 * rad), 210, -240);
        pin.closeSubpath();
        painter.fillPath(pin, color);
        painter.setBrush(Qt::white);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(c.x(), r.top() + rad), rad / 2.5, rad / 2.5);
    } else if (name.startsWith(QLatin1String("call_voice"))) {
        QPainterPath handset;
        // Half the height as radius rounds the ends fully, which gives a capsule.
        handset.addRoundedRect(r, r.height() / 2, r.height() / 2);
        painter.fillPath(handset, color);
    } else if (name.startsWith(QLatin1String("call_video"))) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(r.left(), r.top() + 1, r.width() * 0.65, r.height() - 2), 2, 2);
        QPainterPath lens;
        // The lens starts at 70% of the width while the camera body ends at 65%, which leaves a
        // narrow gap between the two.
        lens.moveTo(r.left() + r.width() * 0.7, c.y());
        lens.lineTo(r.right(), r.top());
        lens.lineTo(r.right(), r.bottom());
        lens.closeSubpath();
        painter.fillPath(lens, color);
    } else if (name.startsWith(QLatin1String("notice"))) {
        QPainterPath horn;
        horn.moveTo(r.left() + 2, c.y() - 3);
        horn.lineTo(r.left() + 7, c.y() - 3);
        horn.lineTo(r.right() - 3, r.top() + 2);
        horn.lineTo(r.right() - 3, r.bottom() - 2);
        horn.lineTo(r.left() + 7, c.y() + 3);
        horn.lineTo(r.left() + 2, c.y() + 3);
        horn.closeSubpath();
        painter.fillPath(horn, color);
    } else if (name == QLatin1String("selected") || name == QLatin1String("not_selected")) {
        if (name == QLatin1String("selected")) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            painter.drawEllipse(r);
            painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(
                QPolygonF({QPointF(r.left() + r.width() * 0.27, c.y()),
                           QPointF(c.x() - 1, r.bottom() - r.height() * 0.3),
                           QPointF(r.right() - r.width() * 0.25, r.top() + r.height() * 0.32)}));
        } else {
            // The empty mark is a fixed grey; the colour passed in shows only once the row is
            // selected.
            painter.setPen(QPen(QColor(0xBB, 0xBB, 0xBB), 1.5));
            painter.drawEllipse(r.adjusted(1, 1, -1, -1));
        }
    } else if (name == QLatin1String("read") || name == QLatin1String("unread")) {
        // The colour passed in marks the unread state only; a read mark turns grey and gets a
        // tick.
        painter.setPen(QPen(name == QLatin1String("read") ? QColor(0xBB, 0xBB, 0xBB) : color, 1.5));
        painter.drawEllipse(r.adjusted(1, 1, -1, -1));
        if (name == QLatin1String("read"))
            painter.drawPolyline(QPolygonF({QPointF(r.left() + 5, c.y()), QPointF(c.x() - 1, r.bottom() - 5),
                                            QPointF(r.right() - 4, r.top() + 6)}));
    } else if (name == QLatin1String("red_closed") || name == QLatin1String("red_opened")) {
        // A red envelope: closed with its gold seal, opened with the flap folded back.
        const bool opened = name == QLatin1String("red_opened");
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xE8, 0x45, 0x3C));
        painter.drawRoundedRect(r.adjusted(2, 2, -2, -2), 3, 3);
        QPainterPath flap;
        flap.moveTo(r.left() + 2, r.top() + 2 + (opened ? 0 : r.height() * 0.05));
        // The control point bends the flap's edge: below the top it hangs down over a closed
        // envelope, above the top it bulges upwards for an opened one. In a 40 high icon the
        // middle of the curve lies 12.5 below the top when closed and level with the top when
        // opened.
        flap.quadTo(c.x(), opened ? r.top() - r.height() * 0.05 : r.top() + r.height() * 0.55, r.right() - 2,
                    r.top() + 2);
        flap.lineTo(r.left() + 2, r.top() + 2);
        painter.fillPath(flap, opened ? QColor(0xF2, 0x79, 0x6E) : QColor(0xC9, 0x35, 0x2D));
        painter.setBrush(QColor(0xFF, 0xD3, 0x6E));
        const qreal seal = r.width() * 0.32;
        painter.drawEllipse(QPointF(c.x(), opened ? c.y() + r.height() * 0.12 : r.top() + r.height() * 0.5),
                            seal / 2, seal / 2);
    } else if (name == QLatin1String("copy")) {
        // Two outlines shifted by three pixels; with no brush set, both stay visible where they
        // overlap.
        painter.drawRect(r.adjusted(3, 3, 0, 0));
        painter.drawRect(r.adjusted(0, 0, -3, -3));
    }
    painter.restore();
}

void ChatRowPainter::paint(QPainter &painter, const chat_rows::RowViewModel &vm, const QPointF &origin,
                           const ImageSource &images, const QRect &pressed, bool dark)
{
    painter.save();
    painter.translate(origin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Pictures and glyphs are requested in device pixels so that they stay sharp: a 100x80 element
    // at a ratio of 1.5 asks for 150x120. Drawing itself stays in logical pixels.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    for (const chat_rows::Element &e : vm.elements) {
        switch (e.kind) {
        case chat_rows::ElementKind::Box:
            painter.setPen(e.border.isValid() ? QPen(e.border, 1) : QPen(Qt::NoPen));
            painter.setBrush(e.color);
            // Half a pixel inwards puts the one-pixel outline wholly inside the rectangle, on
            // whole pixels when the rectangle is. Without a border the fill takes the full
            // rectangle.
            painter.drawRoundedRect(e.border.isValid() ? e.rect.adjusted(0.5, 0.5, -0.5, -0.5) : e.rect,
                                    e.radius, e.radius);
            break;
        case chat_rows::ElementKind::Text:
            drawText(painter, e);
            break;
        case chat_rows::ElementKind::RichText:
            if (e.rich)
                e.rich->draw(&painter, e.rect.topLeft());
            break;
        case chat_rows::ElementKind::EventLine:
            if (e.event)
                e.event->paint(&painter, e.rect.topLeft());
            break;
        case chat_rows::ElementKind::Glyph: {
            // The code point travels in the model's floating-point value field, hence the cast.
            const QPixmap glyph = FStyle::iconfontPixmap(int(e.value), e.rect.height(), e.color, dpr);
            if (!glyph.isNull())
                painter.drawPixmap(e.rect.topLeft(), glyph);
            break;
        }
        case chat_rows::ElementKind::NetImage:
        case chat_rows::ElementKind::LocalImage:
        case chat_rows::ElementKind::BubbleImage: {
            // An empty callback must not be called, since std::function would throw; it counts as
            // having no picture, like a null result.
            QImage image = images ? images(e, (e.rect.size() * dpr).toSize()) : QImage();
            if (e.deep && !image.isNull())
                image = OwnBubbleShade::picture(e.source, image);
            if (image.isNull())
                placeholder(painter, e.rect, e.radius, dark);
            else
                fillCover(painter, image, e.rect, e.radius, e.alignRight);
            break;
        }
        case chat_rows::ElementKind::Avatar: {
            const QImage image = images ? images(e, (e.rect.size() * dpr).toSize()) : QImage();
            if (image.isNull()) {
                painter.save();
                QPainterPath clip;
                clip.addRoundedRect(e.rect, e.radius, e.radius);
                painter.setClipPath(clip, Qt::IntersectClip);
                // The default avatar takes whole pixels, so its rectangle is rounded outwards; the
                // clip trims the overhang and rounds the corners.
                DefaultAvatar::paintCover(painter, e.rect.toAlignedRect());
                painter.restore();
            } else {
                fillCover(painter, image, e.rect, e.radius);
            }
            break;
        }
        case chat_rows::ElementKind::NinePatch:
            // A patch that cannot be loaded leaves the bubble undrawn, without a placeholder. The
            // shared pointer keeps the patch alive while it draws.
            if (const std::shared_ptr<const NinePatch> patch =
                    e.deep ? OwnBubbleShade::ninePatch(e.source) : NinePatch::load(e.source))
                patch->draw(painter, e.rect);
            break;
        case chat_rows::ElementKind::Icon:
            paintIcon(painter, e.source, e.rect, e.color);
            break;
        case chat_rows::ElementKind::Progress: {
            // A faint full ring is the track under the coloured arc. The inset of 2 leaves room
            // for the 1.5 by which half the pen reaches outwards.
            painter.setPen(QPen(QColor(255, 255, 255, 0x50), 3));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(e.rect.adjusted(2, 2, -2, -2));
            painter.setPen(QPen(e.color, 3, Qt::SolidLine, Qt::RoundCap));
            // Indeterminate: a quarter arc (the view repaints while something uploads).
            const int span = e.value < 0 ? 90 * 16 : int(-360 * 16 * e.value);
            // Starts at twelve o'clock. A negative span runs clockwise, so a value of 0.25 gives
            // -1440, a quarter turn to three o'clock, and 1 closes the ring.
            painter.drawArc(e.rect.adjusted(2, 2, -2, -2), 90 * 16, span);
            break;
        }
        case chat_rows::ElementKind::Line:
            painter.fillRect(QRectF(e.rect.left(), e.rect.center().y(), e.rect.width(), 1), e.color);
            break;
        }
    }
    // Drawn last so that it tints everything beneath it. The rectangle is row-relative like the
    // elements, because the translation still applies; an empty one means nothing is pressed.
    if (!pressed.isEmpty()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, 0x22));
        painter.drawRoundedRect(pressed, 4, 4);
    }
    painter.restore();
}
