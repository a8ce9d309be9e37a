/*
 * Builds SVGA movies in memory, turns them into file bytes and checks what SvgaMovie::decode makes
 * of them: the fields of a good movie, or the SvgaError of a bad one. Many cases start from
 * sampleMovie and change one thing, so that a failure points at that change. Other bytes are put
 * together by hand, from single wire fields or with zeroBomb. The last test leaves decode out and
 * drives SvgaWire directly on raw message bytes.
 */
#include <gtest/gtest.h>

#include <QImage>

#include <zlib.h>

#include <functional>
#include <string>

#include "app/components/svga/svga_movie.h"
#include "app/components/svga/svga_wire.h"
#include "tests/support/svga_writer.h"

using namespace svga_writer;

namespace {

SvgaMovie decoded(const Movie &movie)
{
    return SvgaMovie::decode(write(movie));
}

// A zlib stream of `size` zero bytes, written in pieces so the test never holds the inflated size.
QByteArray zeroBomb(qint64 size)
{
    // The zeroed struct leaves zalloc, zfree and opaque null, which deflateInit reads and takes as
    // a request for zlib's own allocator.
    z_stream stream{};
    deflateInit(&stream, Z_BEST_SPEED);
    const QByteArray zeros(1 << 20, '\0');
    QByteArray out;
    char buffer[1 << 16];
    // One block of zeros is fed again and again: 2.5 MiB goes in as 1, 1 and 0.5 MiB, and the
    // piece that covers the rest finishes the stream. A size of 0 still takes one round, which
    // writes a valid empty stream.
    for (qint64 left = size; left >= 0; left -= zeros.size()) {
        const bool last = left <= zeros.size();
        stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(zeros.constData()));
        stream.avail_in = uInt(std::min<qint64>(left, zeros.size()));
        // A full output buffer means deflate may hold more, so it is called again until some room
        // is left over; stopping earlier would lose bytes.
        do {
            stream.next_out = reinterpret_cast<Bytef *>(buffer);
            stream.avail_out = sizeof buffer;
            deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, qsizetype(sizeof buffer - stream.avail_out));
        } while (stream.avail_out == 0);
        if (last)
            break;
    }
    deflateEnd(&stream);
    return out;
}

} // namespace

TEST(SvgaMovie, AWrittenMovieReadsBack)
{
    const SvgaMovie movie = decoded(sampleMovie(3));
    EXPECT_EQ(movie.version(), QStringLiteral("2.0.0"));
    EXPECT_EQ(movie.viewBox(), QSizeF(100, 100));
    EXPECT_EQ(movie.fps(), 20);
    EXPECT_EQ(movie.frameCount(), 3);
    ASSERT_EQ(movie.images().size(), 3);
    EXPECT_EQ(movie.images().value(QStringLiteral("red")).size(), QSize(10, 10));
    EXPECT_EQ(movie.images().value(QStringLiteral("red")).pixelColor(5, 5), QColor(Qt::red));

    ASSERT_EQ(movie.sprites().size(), 5);
    const SvgaMovie::Sprite &moved = movie.sprites()[0];
    EXPECT_EQ(moved.imageKey, QStringLiteral("red"));
    ASSERT_EQ(moved.frames.size(), 3);
    // The sample's first sprite stands at x = 10 + frame, so frame 2 gives 12.
    EXPECT_DOUBLE_EQ(moved.frames[2].transform.dx(), 12);
    EXPECT_DOUBLE_EQ(moved.frames[2].transform.m11(), 1);
    EXPECT_EQ(moved.frames[0].layout, QRectF(0, 0, 10, 10));
    EXPECT_DOUBLE_EQ(moved.frames[0].alpha, 1);

    const SvgaMovie::Sprite &clipped = movie.sprites()[1];
    EXPECT_FLOAT_EQ(float(clipped.frames[0].alpha), 0.5f);
    EXPECT_EQ(clipped.frames[0].clipPath.boundingRect(), QRectF(0, 0, 20, 20));

    const SvgaMovie::Sprite &vector = movie.sprites()[2];
    ASSERT_EQ(vector.frames[0].shapes.size(), 3);
    EXPECT_EQ(vector.frames[0].shapes[0].style.fill, QColor(Qt::green));
    EXPECT_EQ(vector.frames[0].shapes[0].path.boundingRect(), QRectF(10, 60, 20, 20));
    EXPECT_EQ(vector.frames[0].shapes[1].style.stroke, QColor(Qt::black));
    EXPECT_DOUBLE_EQ(vector.frames[0].shapes[1].style.strokeWidth, 2);
    // An ellipse centred on (70, 70) with radii 8 and 5 spans 62 to 78 and 65 to 75. Its shift by
    // 1 is kept in the shape's transform and does not show in the path.
    EXPECT_EQ(vector.frames[0].shapes[2].path.boundingRect(), QRectF(62, 65, 16, 10));
    EXPECT_DOUBLE_EQ(vector.frames[0].shapes[2].transform.dx(), 1);
    // "Keep" frames carry the shapes of the frame before.
    for (int i : {1, 2}) {
        ASSERT_EQ(vector.frames[i].shapes.size(), 3) << "frame " << i;
        EXPECT_EQ(vector.frames[i].shapes[0].path, vector.frames[0].shapes[0].path);
    }

    // matteIndex is a position in sprites(): sprite 3 is masked by sprite 4, and -1 stands for no
    // mask.
    EXPECT_EQ(movie.sprites()[3].matteIndex, 4);
    EXPECT_TRUE(movie.sprites()[4].isMatte);
    EXPECT_FALSE(movie.sprites()[3].isMatte);
    EXPECT_EQ(movie.sprites()[0].matteIndex, -1);
}

TEST(SvgaMovie, ParametersOutsideTheirRangeAreMendedOrRefused)
{
    struct Case {
        const char *name;
        std::function<void(Movie &)> change;
        std::optional<int> fps; // none: the file fails
    };
    const std::vector<Case> cases = {
        {"fps 0 plays at 20", [](Movie &m) { m.fps = 0; }, 20},
        {"fps 61 plays at 20", [](Movie &m) { m.fps = 61; }, 20},
        {"fps -5 plays at 20", [](Movie &m) { m.fps = -5; }, 20},
        {"fps 60 stays", [](Movie &m) { m.fps = 60; }, 60},
        {"1,500 frames", [](Movie &m) { m.frames = 1500; }, 20},
        {"1,501 frames", [](Movie &m) { m.frames = 1501; }, std::nullopt},
        {"no frames", [](Movie &m) { m.frames = 0; }, std::nullopt},
        {"a view box of 4096", [](Movie &m) { m.width = 4096; }, 20},
        {"a view box of 4097", [](Movie &m) { m.height = 4097; }, std::nullopt},
        {"an empty view box", [](Movie &m) { m.width = 0; }, std::nullopt},
    };
    for (const Case &c : cases) {
        // A fresh sample for each case keeps one change from reaching the next. The sample's fps
        // is 20, so the frame-count and view-box cases expect that value back untouched.
        Movie movie = sampleMovie(1);
        c.change(movie);
        if (c.fps) {
            SvgaMovie read;
            EXPECT_NO_THROW(read = decoded(movie)) << c.name;
            EXPECT_EQ(read.fps(), *c.fps) << c.name;
        } else {
            EXPECT_THROW(decoded(movie), SvgaError) << c.name;
        }
    }
}

TEST(SvgaMovie, BrokenAndHostileFilesFailWithAReason)
{
    const QByteArray good = write(sampleMovie(2));
    Movie manySprites = sampleMovie(1);
    manySprites.sprites.assign(SvgaMovie::kMaxSprites + 1, manySprites.sprites[0]);
    Movie longSprite = sampleMovie(1);
    longSprite.sprites[0].frames.assign(SvgaMovie::kMaxFrames + 1, longSprite.sprites[0].frames[0]);
    Movie fileName = sampleMovie(1);
    fileName.images[0].second = "red.png";
    Movie bigImage = sampleMovie(1);
    bigImage.images[0].second = png(QSize(SvgaMovie::kMaxImageSide + 1, 4), Qt::red);
    Movie manyImages = sampleMovie(1);
    // Each picture keeps to the side limit, so the sum is what has to fail: 2048 × 2048 at 4 bytes
    // a pixel is 16 MiB, and nine make 144 MiB, though flat colour keeps the PNG small.
    const QByteArray largest = png(QSize(2048, 2048), Qt::red);
    for (int i = 0; i < 9; ++i)
        manyImages.images.push_back({QString::number(i), largest});
    // A movie whose sprite claims 100 bytes where 3 are left.
    const QByteArray pastEnd = protobuf(sampleMovie(1)) + QByteArray::fromHex("2264") + "abc";
    // Put in front of an otherwise good movie, so the reader meets the number first.
    const QByteArray wrongType = varintField(2, 7) + protobuf(sampleMovie(1));

    struct Case {
        const char *name;
        QByteArray file;
        const char *reason; // a piece of what() says
    };
    // compress wraps hand-made message bytes in a good zlib stream, so that inflating succeeds and
    // the failure comes from the reading after it.
    const std::vector<Case> cases = {
        {"empty", QByteArray(), "cut off"},
        {"cut in half", good.left(good.size() / 2), "cut off"},
        {"not zlib", QByteArray("hello, this is not a movie"), "not a zlib stream"},
        {"a zip (SVGA 1.x)", QByteArray("PK\x03\x04") + good, "zip"},
        {"a length past the end", compress(pastEnd), "longer than what is left"},
        {"a message field as a number", compress(wrongType), "wrong wire type"},
        {"no parameters", compress(bytesField(1, "2.0")), "no movie parameters"},
        {"513 sprites", write(manySprites), "sprites"},
        {"a sprite of 1,501 frames", write(longSprite), "frames"},
        {"an image given as a file name", write(fileName), "not a picture"},
        {"an image wider than 2048", write(bigImage), "larger than 2048"},
        {"pictures too large together", write(manyImages), "too large"},
        {"inflating past the cap", zeroBomb(SvgaMovie::kMaxInflatedBytes * 2), "inflates past 64 MiB"},
    };
    for (const Case &c : cases) {
        // ADD_FAILURE does not end the test, so the remaining cases still run; an exception of
        // another type is not caught here and fails the test.
        try {
            SvgaMovie::decode(c.file);
            ADD_FAILURE() << c.name << ": decoded";
        } catch (const SvgaError &error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos)
                << c.name << ": " << error.what();
        }
    }
}

TEST(SvgaMovie, TheWireReaderStopsAtNineLevels)
{
    // Eight messages inside the outermost one read; a ninth is refused.
    const auto nested = [](int levels) {
        QByteArray bytes = varintField(1, 1);
        for (int i = 0; i < levels; ++i)
            bytes = bytesField(1, bytes);
        return bytes;
    };
    const auto deepest = [](const QByteArray &bytes) {
        // Returns the depth of the innermost message. A number is skipped and leaves depth as it
        // was; a message hands back the depth found inside it. The last field decides, which is
        // enough because nested puts one field in each message.
        std::function<int(SvgaWire)> walk = [&](SvgaWire wire) {
            int depth = wire.depth();
            while (wire.next())
                depth = wire.wireType() == SvgaWire::Delimited ? walk(wire.message()) : (wire.skip(), depth);
            return depth;
        };
        return walk(SvgaWire(bytes.constData(), bytes.size()));
    };
    EXPECT_EQ(deepest(nested(8)), 8);
    const QByteArray nine = nested(9);
    try {
        deepest(nine);
        ADD_FAILURE() << "nine levels read";
    } catch (const SvgaError &error) {
        EXPECT_NE(std::string(error.what()).find("nested deeper than 8"), std::string::npos) << error.what();
    }
    // A varint of more than ten bytes and a cut fixed value.
    const QByteArray longVarint = QByteArray(1, '\x08') + QByteArray(11, '\xff');
    // The tag byte 0x08 is field 1 as a varint, so next() succeeds. The 0xff bytes after it each
    // carry the continuation bit, so the number has not ended after the ten bytes that 64 bits can
    // take.
    SvgaWire varints(longVarint.constData(), longVarint.size());
    ASSERT_TRUE(varints.next());
    EXPECT_THROW(varints.varint(), SvgaError);
    // One tag byte and two of the value's four bytes remain.
    const QByteArray cutFloat = floatField(1, 1.f).left(3);
    SvgaWire floats(cutFloat.constData(), cutFloat.size());
    ASSERT_TRUE(floats.next());
    EXPECT_THROW(floats.fixed32Float(), SvgaError);
}
