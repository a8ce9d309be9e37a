/*
 * Decodes a zlib-compressed SVGA file into a movie whose copies share one constant Data. decode()
 * inflates the bytes, walks the protobuf messages through the read functions, decodes the
 * pictures, links sprites to their masks and checks what each frame would cost to paint. One Tally
 * goes through all the readers, so the caps hold for the file as a whole and not just for one
 * sprite. A broken rule throws SvgaError, so a caller gets a complete movie or none.
 */
#include "app/components/svga/svga_movie.h"

#include <QBuffer>
#include <QImageReader>

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>

#include "app/components/svga/svga_path.h"
#include "app/components/svga/svga_wire.h"

// Filled in by decode() and constant afterwards. The default of 0 frames is what isNull() looks
// for.
struct SvgaMovie::Data {
    QString version;
    QSizeF viewBox;
    int fps = kDefaultFps;
    int frames = 0;
    QVector<Sprite> sprites;
    QHash<QString, QImage> images;
    qint64 bytes = 0;
};

namespace svga_movie {

namespace {

// What the file has decoded so far, against the movie's caps.
struct Tally {
    // Shapes taken over from the frame before are not counted, since they share its list and take
    // no new memory.
    qint64 shapes = 0;
    qint64 pathElements = 0;
    // Counts the frames of all sprites together: 10 sprites of 50 frames make 500.
    qint64 spriteFrames = 0;

    void addShape()
    {
        // Counting comes before the test, so exactly the cap is still allowed and one more throws
        // while the file is being read.
        if (++shapes > SvgaMovie::kMaxTotalShapes)
            throw SvgaError("more than " + std::to_string(SvgaMovie::kMaxTotalShapes) + " shapes");
    }
    void addPath(const QPainterPath &path)
    {
        // Counts Qt's elements, of which one cubic curve takes three.
        pathElements += path.elementCount();
        if (pathElements > SvgaMovie::kMaxTotalPathElements)
            throw SvgaError("more than " + std::to_string(SvgaMovie::kMaxTotalPathElements) +
                            " path elements");
    }
    void addFrame()
    {
        if (++spriteFrames > SvgaMovie::kMaxSpriteFrames)
            throw SvgaError("more than " + std::to_string(SvgaMovie::kMaxSpriteFrames) + " sprite frames");
    }
};

// Applies two caps: the parser gives up on a single path that is too long, and the tally limits
// all paths together. A path that comes from here is already counted, so callers must not add it
// again.
QPainterPath boundedPath(QStringView data, Tally &tally)
{
    std::optional<QPainterPath> path = svga_path::parseBounded(data, SvgaMovie::kMaxPathElements);
    if (!path)
        throw SvgaError("a path of more than " + std::to_string(SvgaMovie::kMaxPathElements) + " elements");
    tally.addPath(*path);
    return *std::move(path);
}

// The area of `rect` once mapped by `transform` (the bounds of the mapped rectangle).
double mappedArea(const QRectF &rect, const QTransform &transform)
{
    const QRectF mapped = transform.mapRect(rect);
    const double area = mapped.width() * mapped.height();
    // Huge factors can overflow to infinity or NaN. Both come out as infinite, so the paint budget
    // counts such an area as the largest and not as nothing.
    return std::isfinite(area) ? std::max(0.0, area) : std::numeric_limits<double>::infinity();
}

std::string quoted(const QString &text)
{
    // Keys come from the file and may be long; 64 characters are enough for a message.
    return '"' + text.left(64).toStdString() + '"';
}

// Inflates in chunks of at most 256 KiB and stops at kMaxInflatedBytes, so a small file cannot
// grow without limit. Every way out after inflateInit() calls inflateEnd(), which frees zlib's
// state.
QByteArray inflateCapped(const QByteArray &compressed)
{
    // Zip archives begin with these two letters; the test gives them a clearer message than zlib's
    // would be.
    if (compressed.startsWith("PK"))
        throw SvgaError("a zip file (SVGA 1.x), which is not supported");
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK)
        throw SvgaError("zlib could not start");
    // zlib's pointer type is not const, but inflate() only reads its input.
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(compressed.constData()));
    stream.avail_in = uInt(compressed.size());
    QByteArray out;
    constexpr qsizetype kChunk = 256 * 1024;
    int status = Z_OK;
    while (status != Z_STREAM_END) {
        // Reached only while the stream has not reported its end, so output that already fills the
        // cap is refused.
        if (out.size() >= SvgaMovie::kMaxInflatedBytes) {
            inflateEnd(&stream);
            throw SvgaError("inflates past " + std::to_string(SvgaMovie::kMaxInflatedBytes >> 20) + " MiB");
        }
        const qsizetype before = out.size();
        // The last chunk shrinks to what the cap leaves, so the buffer does not grow past it.
        const qsizetype room = std::min<qsizetype>(kChunk, SvgaMovie::kMaxInflatedBytes - before);
        out.resize(before + room);
        stream.next_out = reinterpret_cast<Bytef *>(out.data() + before);
        stream.avail_out = uInt(room);
        status = inflate(&stream, Z_NO_FLUSH);
        // Cuts off the part zlib did not fill. With 100 KiB before, 256 KiB of room and 56 KiB
        // left over, 300 KiB remain.
        out.resize(before + room - qsizetype(stream.avail_out));
        if (status == Z_STREAM_END)
            break;
        // Z_BUF_ERROR means that no progress was possible. With no input left either, the end of
        // the stream is missing; empty input ends here too.
        if (status == Z_BUF_ERROR && stream.avail_in == 0) {
            inflateEnd(&stream);
            throw SvgaError("the compressed stream is cut off");
        }
        if (status != Z_OK && status != Z_BUF_ERROR) {
            // The text is copied before inflateEnd() takes the stream down.
            const std::string why = stream.msg ? stream.msg : "unknown";
            inflateEnd(&stream);
            throw SvgaError("not a zlib stream (" + why + ")");
        }
    }
    inflateEnd(&stream);
    return out;
}

// NaN makes every comparison false and would slip through the range checks and clamps further on,
// so it is stopped where the value is read.
double finite(float value)
{
    if (!std::isfinite(value))
        throw SvgaError("a value that is not a finite number");
    return double(value);
}

std::int64_t signedVarint(SvgaWire &wire)
{
    // The type is checked first because the bytes of another wire type would be misread as a
    // number.
    if (wire.wireType() != SvgaWire::Varint)
        throw SvgaError("field " + std::to_string(wire.field()) + " has the wrong wire type");
    // Protobuf writes a negative number as its 64-bit two's complement, so a varint with all 64
    // bits set becomes -1 here and fails the callers' range checks as a negative.
    return std::int64_t(wire.varint());
}

QTransform readTransform(SvgaWire wire)
{
    // Protobuf may leave out fields that are zero, so a missing one must read as 0. An empty
    // message is therefore the all-zero matrix, not the identity.
    double m[6] = {0, 0, 0, 0, 0, 0};
    while (wire.next()) {
        if (wire.field() >= 1 && wire.field() <= 6)
            m[wire.field() - 1] = finite(wire.fixed32Float());
        else
            wire.skip();
    }
    // In QTransform's order, x becomes m[0]*x + m[2]*y + m[4] and y becomes m[1]*x + m[3]*y +
    // m[5].
    return QTransform(m[0], m[1], m[2], m[3], m[4], m[5]);
}

// Four or five floats of a message, fields 1 to n.
template <int N> std::array<double, N> readFloats(SvgaWire wire)
{
    // Starts at zero, so fields the message leaves out read as 0.
    std::array<double, N> v{};
    while (wire.next()) {
        if (wire.field() >= 1 && int(wire.field()) <= N)
            v[wire.field() - 1] = finite(wire.fixed32Float());
        else
            wire.skip();
    }
    return v;
}

QColor readColor(SvgaWire wire)
{
    const std::array<double, 4> c = readFloats<4>(std::move(wire));
    // QColor::fromRgbF() expects channels from 0 to 1. A channel left out is 0, so a colour
    // without alpha is fully transparent.
    const auto unit = [](double x) { return std::clamp(x, 0.0, 1.0); };
    return QColor::fromRgbF(float(unit(c[0])), float(unit(c[1])), float(unit(c[2])), float(unit(c[3])));
}

// Fields may come in any order and a repeated one replaces the earlier value. Negative widths,
// limits and dash lengths become 0; the dash offset alone may be negative.
SvgaMovie::Style readStyle(SvgaWire wire)
{
    SvgaMovie::Style style;
    while (wire.next()) {
        switch (wire.field()) {
        case 1:
            style.fill = readColor(wire.message());
            break;
        case 2:
            style.stroke = readColor(wire.message());
            break;
        case 3:
            style.strokeWidth = std::max(0.0, finite(wire.fixed32Float()));
            break;
        case 4: {
            const std::int64_t cap = signedVarint(wire);
            // A value other than 1 or 2 falls back to the flat cap, so an unknown one does not
            // fail the file.
            style.lineCap = cap == 1 ? Qt::RoundCap : cap == 2 ? Qt::SquareCap : Qt::FlatCap;
            break;
        }
        case 5: {
            const std::int64_t join = signedVarint(wire);
            style.lineJoin = join == 1 ? Qt::RoundJoin : join == 2 ? Qt::BevelJoin : Qt::MiterJoin;
            break;
        }
        case 6:
            style.miterLimit = std::max(0.0, finite(wire.fixed32Float()));
            break;
        case 7:
            style.dash = std::max(0.0, finite(wire.fixed32Float()));
            break;
        case 8:
            style.gap = std::max(0.0, finite(wire.fixed32Float()));
            break;
        case 9:
            style.dashOffset = finite(wire.fixed32Float());
            break;
        default:
            wire.skip();
        }
    }
    return style;
}

enum ShapeType { kPathShape = 0, kRectShape = 1, kEllipseShape = 2, kKeepShape = 3 };

// A shape; none for "keep the previous frame's shapes".
std::optional<SvgaMovie::Shape> readShape(SvgaWire wire, Tally &tally)
{
    SvgaMovie::Shape shape;
    // The type may be left out, which means a path, or may follow its arguments. So all kinds of
    // arguments are collected and the type is looked at only after the loop.
    std::int64_t type = kPathShape;
    QString d;
    std::array<double, 5> rect{};
    std::array<double, 4> ellipse{};
    while (wire.next()) {
        switch (wire.field()) {
        case 1:
            type = signedVarint(wire);
            break;
        case 2: {
            SvgaWire args = wire.message();
            while (args.next()) {
                if (args.field() == 1)
                    d = args.string();
                else
                    args.skip();
            }
            break;
        }
        case 3:
            rect = readFloats<5>(wire.message());
            break;
        case 4:
            ellipse = readFloats<4>(wire.message());
            break;
        case 10:
            shape.style = readStyle(wire.message());
            break;
        case 11:
            shape.transform = readTransform(wire.message());
            break;
        default:
            wire.skip();
        }
    }
    // Returns before the tally, since a keep mark adds no shape of its own.
    if (type == kKeepShape)
        return std::nullopt;
    tally.addShape();
    switch (type) {
    case kRectShape:
        // The fifth number is the corner radius, used for both directions; 0 or less gives plain
        // corners.
        if (rect[4] > 0)
            shape.path.addRoundedRect(QRectF(rect[0], rect[1], rect[2], rect[3]), rect[4], rect[4]);
        else
            shape.path.addRect(QRectF(rect[0], rect[1], rect[2], rect[3]));
        break;
    case kEllipseShape:
        // The four numbers are the centre's x and y and then the two radii.
        shape.path.addEllipse(QPointF(ellipse[0], ellipse[1]), ellipse[2], ellipse[3]);
        break;
    default:
        shape.path = boundedPath(d, tally);
        // Returns here because boundedPath() has already counted the path; going on to addPath()
        // below would count it twice.
        return shape;
    }
    tally.addPath(shape.path);
    return shape;
}

// Reads one frame of a sprite. `previous` is the frame before it in the same sprite, or null for
// the first, and is used only when the frame asks to keep the earlier shapes.
SvgaMovie::Frame readFrame(SvgaWire wire, const SvgaMovie::Frame *previous, Tally &tally)
{
    tally.addFrame();
    SvgaMovie::Frame frame;
    bool keep = false;
    while (wire.next()) {
        switch (wire.field()) {
        case 1:
            frame.alpha = finite(wire.fixed32Float());
            break;
        case 2: {
            const std::array<double, 4> l = readFloats<4>(wire.message());
            frame.layout = QRectF(l[0], l[1], l[2], l[3]);
            break;
        }
        case 3:
            frame.transform = readTransform(wire.message());
            break;
        case 4:
            frame.clipPath = boundedPath(wire.string(), tally);
            break;
        case 5:
            if (std::optional<SvgaMovie::Shape> shape = readShape(wire.message(), tally)) {
                if (frame.shapes.size() >= SvgaMovie::kMaxShapesPerFrame)
                    throw SvgaError("a frame of more than " + std::to_string(SvgaMovie::kMaxShapesPerFrame) +
                                    " shapes");
                frame.shapes.push_back(std::move(*shape));
            } else {
                // One keep mark anywhere in the frame is enough: the list taken from the frame
                // before then replaces shapes read here.
                keep = true;
            }
            break;
        default:
            wire.skip();
        }
    }
    // A keep frame shares the list of the frame before (the vector's data is not copied), and its cost.
    if (keep) {
        frame.shapes = previous ? previous->shapes : QVector<SvgaMovie::Shape>();
        // The earlier total includes that frame's own clip path, which is not taken over. With 50
        // elements, 10 of them clip, 40 carry over; a clip of 4 here makes 44.
        frame.pathElements = previous ? previous->pathElements - previous->clipPath.elementCount() : 0;
        frame.shapesArea = previous ? previous->shapesArea : 0;
    } else {
        for (const SvgaMovie::Shape &shape : std::as_const(frame.shapes)) {
            frame.pathElements += shape.path.elementCount();
            // Half of a stroke lies outside its outline, so a width of 4 widens the bounds by 2 on
            // each side.
            const double pen = shape.style.stroke ? shape.style.strokeWidth / 2 : 0;
            frame.shapesArea +=
                mappedArea(shape.path.controlPointRect().adjusted(-pen, -pen, pen, pen), shape.transform);
        }
    }
    frame.pathElements += frame.clipPath.elementCount();
    return frame;
}

SvgaMovie::Sprite readSprite(SvgaWire wire, Tally &tally)
{
    SvgaMovie::Sprite sprite;
    while (wire.next()) {
        switch (wire.field()) {
        case 1:
            sprite.imageKey = wire.string();
            break;
        case 2:
            if (sprite.frames.size() >= SvgaMovie::kMaxFrames)
                throw SvgaError("a sprite with more than " + std::to_string(SvgaMovie::kMaxFrames) +
                                " frames");
            // The pointer to the last frame is used only inside readFrame(), which returns before
            // push_back() can move the vector's storage.
            sprite.frames.push_back(readFrame(
                wire.message(), sprite.frames.isEmpty() ? nullptr : &sprite.frames.constLast(), tally));
            break;
        case 3:
            sprite.matteKey = wire.string();
            break;
        default:
            wire.skip();
        }
    }
    return sprite;
}

// Decodes one picture. `pixelsLeft` is a budget shared by all pictures of the file, and each call
// takes its share from it.
QImage decodeImage(const QString &key, const QByteArray &bytes, qint64 &pixelsLeft)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // There is no file name to go by, so the format is found from the bytes.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        throw SvgaError("image " + quoted(key) + " is not a picture (a file name or broken bytes)");
    // The size is asked for before read(), so a picture that is too large is refused before memory
    // for its pixels is taken. One that does not tell its size is refused as well.
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        throw SvgaError("image " + quoted(key) + " has no size");
    if (size.width() > SvgaMovie::kMaxImageSide || size.height() > SvgaMovie::kMaxImageSide)
        throw SvgaError("image " + quoted(key) + " is larger than " +
                        std::to_string(SvgaMovie::kMaxImageSide) + " px a side");
    // Widened to 64 bits before multiplying; a picture of 1000 x 500 takes 500000 from the budget.
    pixelsLeft -= qint64(size.width()) * size.height();
    if (pixelsLeft < 0)
        throw SvgaError("the pictures together are too large");
    QImage image = reader.read();
    if (image.isNull())
        throw SvgaError("image " + quoted(key) + " does not decode: " + reader.errorString().toStdString());
    // One pixel format for all pictures, at 4 bytes a pixel, which byteCostOf() then counts
    // through sizeInBytes().
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

struct FrameCost {
    qint64 pathElements = 0;
    double coverage = 0; // in view boxes
    int mattes = 0;
};

// What frame `n` of `sprite` adds to its frame's cost; `viewArea` is the view box's area.
void addSpriteCost(FrameCost &cost, const QHash<QString, QImage> &images, const SvgaMovie::Sprite &sprite,
                   int n, double viewArea)
{
    // A sprite may have fewer frames than the movie; past its last one it costs nothing.
    if (n >= sprite.frames.size())
        return;
    const SvgaMovie::Frame &frame = sprite.frames[n];
    if (!(frame.alpha > 0))
        return;
    // The determinant is the factor by which a transform changes areas: scaling by 2 and 3 gives
    // 6. The shapes' area was summed before the frame's own transform, so that is applied here.
    const double scale = std::abs(frame.transform.determinant());
    cost.pathElements += frame.pathElements;
    // A picture counts for at most one view box, and only if the file has a picture with the
    // sprite's key.
    if (images.contains(sprite.imageKey) && !frame.layout.isEmpty())
        cost.coverage += std::min(1.0, mappedArea(frame.layout, frame.transform) / viewArea);
    // Each shape covers at most the view box, however large its bounds.
    if (!frame.shapes.isEmpty()) {
        const double shapes = double(frame.shapes.size());
        const double area = frame.shapesArea * scale / viewArea;
        // Three shapes whose bounds add up to 5 view boxes count as 3, and so do three whose area
        // is not finite.
        cost.coverage += std::isfinite(area) ? std::min(shapes, area) : shapes;
    }
}

// Refuses a movie any frame of which would cost more to paint than a frame may: the renderer's work per
// frame is then bounded before the first frame is shown.
void checkPaintBudget(QSizeF viewBox, int frames, const QVector<SvgaMovie::Sprite> &sprites,
                      const QHash<QString, QImage> &images)
{
    // decode() has already refused a view box without a positive width and height, so dividing by
    // this area is sound.
    const double viewArea = viewBox.width() * viewBox.height();
    for (int n = 0; n < frames; ++n) {
        FrameCost cost;
        for (const SvgaMovie::Sprite &sprite : sprites) {
            // A mask is not painted by itself; its cost is added below for each sprite that uses
            // it.
            if (sprite.isMatte)
                continue;
            addSpriteCost(cost, images, sprite, n, viewArea);
            if (sprite.matteIndex >= 0) {
                ++cost.mattes;
                // A masked sprite pays a flat 3 view boxes on top of its own cost and its mask's.
                // Two sprites through one mask pay 6 and twice the mask's cost.
                cost.coverage += 3;
                addSpriteCost(cost, images, sprites[sprite.matteIndex], n, viewArea);
            }
        }
        const std::string at = "frame " + std::to_string(n) + " ";
        if (cost.pathElements > SvgaMovie::kMaxFramePathElements)
            throw SvgaError(at + "paints more than " + std::to_string(SvgaMovie::kMaxFramePathElements) +
                            " path elements");
        if (cost.coverage > SvgaMovie::kMaxFrameCoverage)
            throw SvgaError(at + "covers more than " +
                            std::to_string(int(SvgaMovie::kMaxFrameCoverage)) + " view boxes");
        if (cost.mattes > SvgaMovie::kMaxFrameMattes)
            throw SvgaError(at + "draws more than " + std::to_string(SvgaMovie::kMaxFrameMattes) +
                            " sprites through a mask");
    }
}

// Estimates the memory the movie holds, which the loader compares with its cache limit. Shared
// shape lists count once because the tally counted them once.
qint64 byteCostOf(const QHash<QString, QImage> &images, const Tally &tally)
{
    qint64 bytes = 0;
    for (const QImage &image : images)
        bytes += image.sizeInBytes();
    bytes += tally.spriteFrames * qint64(sizeof(SvgaMovie::Frame));
    bytes += tally.shapes * qint64(sizeof(SvgaMovie::Shape) + 64);
    // A path element is a point and a type; the paths' own records are counted with their shapes.
    bytes += tally.pathElements * 24;
    return bytes;
}

} // namespace

} // namespace svga_movie

// Points at an empty Data and not at null, so the accessors can read through d without a test.
SvgaMovie::SvgaMovie() : d(std::make_shared<const Data>()) {}

// Decodes a whole file or throws SvgaError. The parts may come in any order, so whatever depends
// on several of them (view box, frame count, pictures, masks, paint cost) is handled after the
// loop.
SvgaMovie SvgaMovie::decode(const QByteArray &bytes)
{
    using namespace svga_movie;
    const QByteArray raw = inflateCapped(bytes);
    auto data = std::make_shared<Data>();
    QHash<QString, QByteArray> imageBytes;
    bool hasParams = false;
    Tally tally;
    // The reader works on the bytes of `raw`, which must outlive it and stay unchanged.
    SvgaWire wire(raw.constData(), raw.size());
    while (wire.next()) {
        switch (wire.field()) {
        case 1:
            data->version = wire.string();
            break;
        case 2: {
            hasParams = true;
            SvgaWire params = wire.message();
            while (params.next()) {
                switch (params.field()) {
                case 1:
                    data->viewBox.setWidth(finite(params.fixed32Float()));
                    break;
                case 2:
                    data->viewBox.setHeight(finite(params.fixed32Float()));
                    break;
                case 3: {
                    const std::int64_t fps = signedVarint(params);
                    // A rate outside 1 to 60 is replaced and not refused: both 0 and 61 give
                    // kDefaultFps.
                    data->fps = fps >= 1 && fps <= 60 ? int(fps) : kDefaultFps;
                    break;
                }
                case 4: {
                    const std::int64_t frames = signedVarint(params);
                    // Tested while still 64 bits wide, so a huge number cannot shrink into the
                    // allowed range when cast to int.
                    if (frames < 1 || frames > kMaxFrames)
                        throw SvgaError(std::to_string(frames) + " frames, outside 1 to " +
                                        std::to_string(kMaxFrames));
                    data->frames = int(frames);
                    break;
                }
                default:
                    params.skip();
                }
            }
            break;
        }
        // A protobuf map arrives as one small message per entry, with the key in field 1 and the
        // value in field 2.
        case 3: {
            SvgaWire entry = wire.message();
            QString key;
            QByteArray value;
            while (entry.next()) {
                if (entry.field() == 1)
                    key = entry.string();
                else if (entry.field() == 2)
                    value = entry.bytes();
                else
                    entry.skip();
            }
            // A repeated key replaces the earlier picture, so only distinct keys count towards the
            // cap.
            imageBytes.insert(key, value);
            if (imageBytes.size() > kMaxImages)
                throw SvgaError("more than " + std::to_string(kMaxImages) + " pictures");
            break;
        }
        case 4:
            if (data->sprites.size() >= kMaxSprites)
                throw SvgaError("more than " + std::to_string(kMaxSprites) + " sprites");
            data->sprites.push_back(readSprite(wire.message(), tally));
            break;
        default:
            wire.skip();
        }
    }
    if (!hasParams)
        throw SvgaError("no movie parameters");
    const QSizeF box = data->viewBox;
    // A QSizeF starts at -1 x -1, so a width or height the file left out fails here too.
    if (!(box.width() > 0 && box.height() > 0 && box.width() <= kMaxViewBox && box.height() <= kMaxViewBox))
        throw SvgaError("a view box outside 0 to " + std::to_string(kMaxViewBox));
    // Still 0 when the parameters had no frame count.
    if (data->frames < 1)
        throw SvgaError("no frames");
    // Pictures are decoded only now, so a file with a broken structure fails before that work is
    // done.
    qint64 pixelsLeft = kMaxTotalPixels;
    for (auto it = imageBytes.cbegin(); it != imageBytes.cend(); ++it)
        data->images.insert(it.key(), decodeImage(it.key(), it.value(), pixelsLeft));
    // Runs from the last sprite to the first, so the earliest one with a key wins: if sprites 0
    // and 3 share a key, 0 overwrites 3.
    QHash<QString, int> firstWithKey;
    for (qsizetype i = data->sprites.size() - 1; i >= 0; --i)
        firstWithKey.insert(data->sprites[i].imageKey, int(i));
    for (qsizetype i = 0; i < data->sprites.size(); ++i) {
        Sprite &sprite = data->sprites[i];
        const int matte = sprite.matteKey.isEmpty() ? -1 : firstWithKey.value(sprite.matteKey, -1);
        // A mask key that no sprite has, or one that leads back to the sprite itself, is ignored
        // and the sprite stays unmasked.
        if (matte < 0 || matte == i)
            continue;
        sprite.matteIndex = matte;
        data->sprites[matte].isMatte = true;
    }
    // Must follow the linking above, since the budget reads matteIndex and isMatte.
    checkPaintBudget(data->viewBox, data->frames, data->sprites, data->images);
    data->bytes = byteCostOf(data->images, tally);
    SvgaMovie movie;
    // From here on the data is reached only through a pointer to const, so copies of the movie can
    // share it.
    movie.d = std::move(data);
    return movie;
}

bool SvgaMovie::isNull() const
{
    return d->frames == 0;
}

QString SvgaMovie::version() const
{
    return d->version;
}

QSizeF SvgaMovie::viewBox() const
{
    return d->viewBox;
}

int SvgaMovie::fps() const
{
    return d->fps;
}

int SvgaMovie::frameCount() const
{
    return d->frames;
}

const QVector<SvgaMovie::Sprite> &SvgaMovie::sprites() const
{
    // A reference into the shared data, valid as long as some copy of this movie lives.
    return d->sprites;
}

const QHash<QString, QImage> &SvgaMovie::images() const
{
    return d->images;
}

qint64 SvgaMovie::byteCost() const
{
    // Worked out once in decode(); 0 for a default-constructed movie.
    return d->bytes;
}
