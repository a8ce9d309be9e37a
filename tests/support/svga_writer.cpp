/*
 * Builds a movie file in memory from plain structs, working from the inside out. varint and key
 * make the raw bytes, the field functions make one tagged field each, and the message helpers join
 * fields into nested messages. A nested message is finished before it is wrapped, because
 * bytesField puts its length ahead of its content. protobuf joins the parts, compress deflates
 * them and write chains the two, while sampleMovie fills the structs with fixed content. The
 * functions share no state.
 */
#include "tests/support/svga_writer.h"

#include <QBuffer>
#include <QImage>

#include <zlib.h>

#include <cstring>
#include <stdexcept>

namespace svga_writer {

namespace {

// Writes seven bits per byte, lowest group first, with the high bit set while more follow: 300
// gives 0xac 0x02. Testing at the end of the loop makes zero come out as one 0x00 byte instead of
// nothing.
QByteArray varint(std::uint64_t value)
{
    QByteArray out;
    do {
        std::uint8_t byte = value & 0x7f;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.append(char(byte));
    } while (value);
    return out;
}

// The wire type takes the low three bits and the field number sits above them: field 10 with type
// 2 gives 82. A reader needs the type to skip a field it does not know.
QByteArray key(int field, int wireType)
{
    return varint(std::uint64_t(field) << 3 | std::uint64_t(wireType));
}

// Only the affine part is written; the projective column (m13, m23, m33) is dropped.
QByteArray transformMessage(const QTransform &t)
{
    return floatField(1, float(t.m11())) + floatField(2, float(t.m12())) + floatField(3, float(t.m21())) +
           floatField(4, float(t.m22())) + floatField(5, float(t.dx())) + floatField(6, float(t.dy()));
}

QByteArray colourMessage(const QColor &c)
{
    return floatField(1, float(c.redF())) + floatField(2, float(c.greenF())) +
           floatField(3, float(c.blueF())) + floatField(4, float(c.alphaF()));
}

// The type picks which geometry field is written. Type 3 matches none of them, so such a shape
// carries its type plus whatever styles and transform were set.
QByteArray shapeMessage(const Shape &shape)
{
    QByteArray out = varintField(1, std::uint64_t(shape.type));
    if (shape.type == 0)
        out += bytesField(2, bytesField(1, shape.d.toUtf8()));
    if (shape.type == 1)
        out += bytesField(3, floatField(1, float(shape.rect.x())) + floatField(2, float(shape.rect.y())) +
                                 floatField(3, float(shape.rect.width())) +
                                 floatField(4, float(shape.rect.height())) +
                                 floatField(5, float(shape.cornerRadius)));
    if (shape.type == 2)
        out += bytesField(4, floatField(1, float(shape.centre.x())) + floatField(2, float(shape.centre.y())) +
                                 floatField(3, float(shape.radiusX)) + floatField(4, float(shape.radiusY)));
    // Collected apart so that field 10 is left out altogether when there is no fill, no stroke and
    // no positive width, rather than written as an empty message.
    QByteArray styles;
    if (shape.fill)
        styles += bytesField(1, colourMessage(*shape.fill));
    if (shape.stroke)
        styles += bytesField(2, colourMessage(*shape.stroke));
    if (shape.strokeWidth > 0)
        styles += floatField(3, float(shape.strokeWidth));
    if (!styles.isEmpty())
        out += bytesField(10, styles);
    if (shape.transform)
        out += bytesField(11, transformMessage(*shape.transform));
    return out;
}

QByteArray frameMessage(const Frame &frame)
{
    QByteArray out = floatField(1, float(frame.alpha));
    // QRectF::isNull looks at the size alone, so a layout of zero width and height is left out
    // even when its position is set.
    if (!frame.layout.isNull())
        out += bytesField(2, floatField(1, float(frame.layout.x())) + floatField(2, float(frame.layout.y())) +
                                 floatField(3, float(frame.layout.width())) +
                                 floatField(4, float(frame.layout.height())));
    if (frame.transform)
        out += bytesField(3, transformMessage(*frame.transform));
    if (!frame.clipPath.isEmpty())
        out += bytesField(4, frame.clipPath.toUtf8());
    for (const Shape &shape : frame.shapes)
        out += bytesField(5, shapeMessage(shape));
    return out;
}

} // namespace

QByteArray varintField(int field, std::uint64_t value)
{
    return key(field, 0) + varint(value);
}

QByteArray floatField(int field, float value)
{
    char raw[4];
    // Going through an integer and shifting puts the lowest byte first whatever the host's byte
    // order: 1.0f is 0x3f800000 and goes out as 00 00 80 3f.
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i)
        raw[i] = char((bits >> (8 * i)) & 0xff);
    return key(field, 5) + QByteArray(raw, 4);
}

// The length counts the payload's bytes, not its characters, so text must already be UTF-8 here.
// An empty payload still gives a field, with length 0.
QByteArray bytesField(int field, const QByteArray &payload)
{
    return key(field, 2) + varint(std::uint64_t(payload.size())) + payload;
}

QByteArray protobuf(const Movie &movie)
{
    QByteArray out = bytesField(1, movie.version.toUtf8());
    // A negative fps goes on the wire as its 64-bit two's complement, as protobuf writes an int32.
    out += bytesField(2, floatField(1, float(movie.width)) + floatField(2, float(movie.height)) +
                             varintField(3, std::uint64_t(movie.fps)) +
                             varintField(4, std::uint64_t(movie.frames)));
    // A protobuf map is a repeated message with the key in field 1 and the value in field 2, so
    // each picture gets an entry of its own.
    for (const auto &[imageKey, bytes] : movie.images)
        out += bytesField(3, bytesField(1, imageKey.toUtf8()) + bytesField(2, bytes));
    for (const Sprite &sprite : movie.sprites) {
        QByteArray s = bytesField(1, sprite.imageKey.toUtf8());
        for (const Frame &frame : sprite.frames)
            s += bytesField(2, frameMessage(frame));
        if (!sprite.matteKey.isEmpty())
            s += bytesField(3, sprite.matteKey.toUtf8());
        out += bytesField(4, s);
    }
    return out;
}

QByteArray compress(const QByteArray &bytes)
{
    // compressBound gives the worst case, so compress2 cannot run out of room. It then sets size
    // to the bytes really used, and the buffer is cut to that.
    uLongf size = compressBound(uLong(bytes.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef *>(out.data()), &size,
                  reinterpret_cast<const Bytef *>(bytes.constData()), uLong(bytes.size()),
                  Z_BEST_SPEED) != Z_OK)
        throw std::runtime_error("compress failed");
    out.resize(qsizetype(size));
    return out;
}

QByteArray write(const Movie &movie)
{
    return compress(protobuf(movie));
}

QByteArray png(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Every sprite gets one frame per movie frame, so the frame lists stay as long as movie.frames. A
// count of zero gives sprites without frames.
Movie sampleMovie(int frames)
{
    Movie movie;
    movie.width = 100;
    movie.height = 100;
    movie.fps = 20;
    movie.frames = frames;
    movie.images = {{QStringLiteral("red"), png(QSize(10, 10), Qt::red)},
                    {QStringLiteral("blue"), png(QSize(10, 10), Qt::blue)},
                    {QStringLiteral("mask.matte"), png(QSize(10, 10), Qt::white)}};
    Sprite moved{QStringLiteral("red"), {}, {}};
    Sprite clipped{QStringLiteral("blue"), {}, {}};
    // No picture has this key; what the sprite shows comes from its shapes.
    Sprite vector{QStringLiteral("vector"), {}, {}};
    Sprite matted{QStringLiteral("red"), QStringLiteral("mask.matte"), {}};
    Sprite mask{QStringLiteral("mask.matte"), {}, {}};
    for (int i = 0; i < frames; ++i) {
        moved.frames.push_back(Frame{1, QRectF(0, 0, 10, 10), QTransform::fromTranslate(10 + i, 10), {}, {}});
        clipped.frames.push_back(Frame{0.5,
                                       QRectF(0, 0, 40, 40),
                                       QTransform::fromTranslate(50, 10),
                                       QStringLiteral("M0 0 H20 V20 H0 Z"),
                                       {}});
        Frame shapes{1, {}, {}, {}, {}};
        // The first frame must hold the real shapes, since the type 3 shape of each later frame
        // refers back to them.
        if (i == 0) {
            Shape path;
            path.type = 0;
            path.d = QStringLiteral("M10 60 L30 60 L20 80 Z");
            path.fill = Qt::green;
            Shape rect;
            rect.type = 1;
            rect.rect = QRectF(40, 60, 10, 10);
            rect.cornerRadius = 2;
            rect.stroke = Qt::black;
            rect.strokeWidth = 2;
            Shape ellipse;
            ellipse.type = 2;
            ellipse.centre = QPointF(70, 70);
            ellipse.radiusX = 8;
            ellipse.radiusY = 5;
            ellipse.fill = Qt::yellow;
            ellipse.transform = QTransform::fromTranslate(1, 1);
            shapes.shapes = {path, rect, ellipse};
        } else {
            Shape keep;
            keep.type = 3;
            shapes.shapes = {keep};
        }
        vector.frames.push_back(shapes);
        // Both sprites start at (80, 80), but the mask's layout is 10 by 10 against 20 by 20, so
        // it spans a quarter of the matted sprite's area.
        matted.frames.push_back(Frame{1, QRectF(0, 0, 20, 20), QTransform::fromTranslate(80, 80), {}, {}});
        mask.frames.push_back(Frame{1, QRectF(0, 0, 10, 10), QTransform::fromTranslate(80, 80), {}, {}});
    }
    movie.sprites = {moved, clipped, vector, matted, mask};
    return movie;
}

} // namespace svga_writer
