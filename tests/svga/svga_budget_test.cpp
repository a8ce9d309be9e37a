// What an effect file may cost: shapes per frame, elements per path, pictures, shapes and sprite frames in
// all, and what one frame costs to paint. A file past any bound is refused whole, with the bound it broke;
// one at the bound plays.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <functional>
#include <string>

#include "app/components/svga/svga_movie.h"
#include "tests/support/svga_writer.h"

namespace svga_budget_test {

using namespace svga_writer;

Shape rect(double x)
{
    Shape s;
    s.type = 1;
    s.rect = QRectF(x, 0, 1, 1);
    s.fill = Qt::red;
    return s;
}

Shape keep()
{
    Shape s;
    s.type = 3;
    return s;
}

// A path of `segments` line segments (one element each, after the move; no two points alike in a row).
QString longPath(int segments)
{
    QString d = QStringLiteral("M0 0");
    for (int i = 1; i <= segments; ++i)
        d += QStringLiteral(" L%1 %2").arg(i % 100).arg((i * 7) % 100);
    return d;
}

// A movie of one frame and `sprites` vector sprites, each with the shapes `shapesOf` gives it.
Movie vectorMovie(int sprites, const std::function<std::vector<Shape>(int)> &shapesOf, std::int64_t frames = 1)
{
    Movie m;
    m.frames = frames;
    for (int i = 0; i < sprites; ++i) {
        Sprite s{QStringLiteral("v%1").arg(i), {}, {}};
        s.frames.push_back(Frame{1, {}, {}, {}, shapesOf(i)});
        m.sprites.push_back(s);
    }
    return m;
}

// `count` sprites drawing one picture over the whole view box (`matted`: each through a mask of its own).
Movie pictureMovie(int count, bool matted)
{
    Movie m;
    m.images = {{QStringLiteral("p"), png(QSize(4, 4), Qt::red)}, {QStringLiteral("m"), png(QSize(4, 4), Qt::white)}};
    for (int i = 0; i < count; ++i) {
        Sprite s{QStringLiteral("p"), matted ? QStringLiteral("m") : QString(), {}};
        s.frames.push_back(Frame{1, QRectF(0, 0, 100, 100), {}, {}, {}});
        m.sprites.push_back(s);
    }
    if (matted) {
        Sprite mask{QStringLiteral("m"), {}, {}};
        mask.frames.push_back(Frame{1, QRectF(0, 0, 10, 10), {}, {}, {}});
        m.sprites.push_back(mask);
    }
    return m;
}

std::string decodeFailure(const QByteArray &file)
{
    try {
        SvgaMovie::decode(file);
    } catch (const SvgaError &error) {
        return error.what();
    }
    return {};
}

TEST(SvgaBudget, AFilePastAnyBoundIsRefusedWholeAndOneAtItPlays)
{
    constexpr int kShapes = SvgaMovie::kMaxShapesPerFrame;
    const auto rects = [](int n) {
        return [n](int) {
            std::vector<Shape> shapes;
            for (int i = 0; i < n; ++i)
                shapes.push_back(rect(i % 90));
            return shapes;
        };
    };
    const auto paths = [](int segments) {
        return [segments](int) {
            Shape s;
            s.d = longPath(segments);
            s.stroke = Qt::black;
            s.strokeWidth = 1;
            return std::vector<Shape>{s};
        };
    };
    // Total shapes: sprites of 256 shapes in frames that are never shown (past the movie's one frame).
    const auto manyFrames = [](int sprites, int framesEach, int shapesEach) {
        Movie m;
        for (int i = 0; i < sprites; ++i) {
            Sprite s{QStringLiteral("v%1").arg(i), {}, {}};
            for (int f = 0; f < framesEach; ++f) {
                std::vector<Shape> shapes;
                for (int k = 0; k < shapesEach; ++k)
                    shapes.push_back(rect(k % 90));
                s.frames.push_back(Frame{f == 0 ? 1.0 : 0.0, {}, {}, {}, shapes});
            }
            m.sprites.push_back(s);
        }
        return m;
    };
    const auto pictures = [](int n) {
        Movie m;
        for (int i = 0; i < n; ++i)
            m.images.push_back({QString::number(i), png(QSize(1, 1), Qt::red)});
        return m;
    };
    const auto emptyFrames = [](int sprites, int framesEach) {
        Movie m;
        for (int i = 0; i < sprites; ++i)
            m.sprites.push_back(Sprite{QStringLiteral("e"), {}, std::vector<Frame>(std::size_t(framesEach), Frame{0, {}, {}, {}, {}})});
        return m;
    };

    struct Case {
        const char *name;
        Movie movie;
        const char *refusal; // a piece of what(); none: it plays
    };
    const std::vector<Case> cases = {
        {"256 shapes in a frame", vectorMovie(1, rects(kShapes)), nullptr},
        {"257 shapes in a frame", vectorMovie(1, rects(kShapes + 1)), "more than 256 shapes"},
        {"a path of 4,096 elements", vectorMovie(1, paths(SvgaMovie::kMaxPathElements - 1)), nullptr},
        {"a path of 4,097 elements", vectorMovie(1, paths(SvgaMovie::kMaxPathElements)), "path of more than 4096"},
        {"128 pictures", pictures(SvgaMovie::kMaxImages), nullptr},
        {"129 pictures", pictures(SvgaMovie::kMaxImages + 1), "more than 128 pictures"},
        {"16,384 shapes in all", manyFrames(4, 16, kShapes), nullptr},
        {"16,640 shapes in all", manyFrames(5, 13, kShapes), "more than 16384 shapes"},
        {"65,536 sprite frames", emptyFrames(128, 512), nullptr},
        {"65,537 sprite frames", emptyFrames(129, 509), "more than 65536 sprite frames"},
        {"a frame painting 32,760 path elements", vectorMovie(8, paths(4094)), nullptr},
        {"a frame painting 36,855 path elements", vectorMovie(9, paths(4094)), "paints more than 32768"},
        {"24 pictures over the view box", pictureMovie(24, false), nullptr},
        {"25 pictures over the view box", pictureMovie(25, false), "covers more than 24"},
        {"4 sprites through a mask", pictureMovie(4, true), nullptr},
        {"5 sprites through a mask", pictureMovie(5, true), "more than 4 sprites through a mask"},
    };
    for (const Case &c : cases) {
        const std::string failure = decodeFailure(write(c.movie));
        if (!c.refusal)
            EXPECT_EQ(failure, "") << c.name;
        else
            EXPECT_NE(failure.find(c.refusal), std::string::npos) << c.name << ": " << failure;
    }
}

// A small file of a hundred thousand rectangles in one frame is refused at the first bound it crosses,
// without building the rest.
TEST(SvgaBudget, AHundredThousandRectanglesAreRefusedAtTheFirstFrameBound)
{
    Frame frame{1, {}, {}, {}, {}};
    frame.shapes.assign(100000, rect(1));
    Movie m;
    m.sprites.push_back(Sprite{QStringLiteral("v"), {}, {frame}});
    const QByteArray file = write(m);
    EXPECT_LT(file.size(), 64 * 1024);
    EXPECT_NE(decodeFailure(file).find("more than 256 shapes"), std::string::npos);
}

// Keep frames share the shapes of the frame before: 1,500 frames of 256 shapes cost one frame's shapes, in
// the count of shapes and in memory.
TEST(SvgaBudget, KeepFramesShareTheShapesOfTheFrameBefore)
{
    Sprite s{QStringLiteral("v"), {}, {}};
    std::vector<Shape> first;
    for (int i = 0; i < SvgaMovie::kMaxShapesPerFrame; ++i)
        first.push_back(rect(i % 90));
    s.frames.push_back(Frame{1, {}, {}, {}, first});
    for (int f = 1; f < SvgaMovie::kMaxFrames; ++f)
        s.frames.push_back(Frame{1, {}, {}, {}, {keep()}});
    Movie m;
    m.frames = SvgaMovie::kMaxFrames;
    m.sprites = {s};
    const SvgaMovie movie = SvgaMovie::decode(write(m));
    const auto &frames = movie.sprites()[0].frames;
    ASSERT_EQ(frames.size(), SvgaMovie::kMaxFrames);
    for (int f : {1, 700, SvgaMovie::kMaxFrames - 1}) {
        EXPECT_EQ(frames[f].shapes.size(), SvgaMovie::kMaxShapesPerFrame) << f;
        EXPECT_EQ(frames[f].shapes.constData(), frames[0].shapes.constData()) << "frame " << f << " is a copy";
        EXPECT_EQ(frames[f].pathElements, frames[0].pathElements) << f;
    }
    // One frame's shapes and 1,500 frame records: well under a megabyte.
    EXPECT_LT(movie.byteCost(), 1024 * 1024);
    EXPECT_GT(movie.byteCost(), 0);
}

} // namespace svga_budget_test
