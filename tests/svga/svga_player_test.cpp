/*
 * Checks the drawing and the timing of a decoded movie separately. The drawing tests paint single
 * frames into an image through svga_renderer and look at chosen pixels. The playing test puts the
 * movie in the widget and moves a hand-driven clock, so the frame shown at a given millisecond
 * does not depend on the machine's speed. Both get their movies by writing one in memory and
 * decoding it.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QSignalSpy>

#include "app/components/svga/svga_movie.h"
#include "app/components/svga/svga_player_widget.h"
#include "app/components/svga/svga_renderer.h"
#include "app/utils/ui_clock.h"
#include "tests/support/svga_writer.h"

using namespace std::chrono_literals;
using namespace svga_writer;

namespace {

QImage render(const SvgaMovie &movie, int frame, QSize size = QSize(100, 100))
{
    // A QImage made with a size starts with undefined pixels, so without the fill the checks for
    // clear pixels would read chance values.
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    svga_renderer::paintFrame(painter, movie, frame, QRectF(QPointF(), QSizeF(size)));
    return image;
}

class SvgaPlayer : public ::testing::Test {
protected:
    // The clock's mode is shared by the whole program, not held by a widget, so TearDown puts it
    // back for the tests that follow.
    void SetUp() override { ui_clock::setManual(true); }
    void TearDown() override { ui_clock::setManual(false); }
};

} // namespace

TEST(SvgaRenderer, PaintsSpritesWithTheirTransformClipMatteAndShapes)
{
    const SvgaMovie movie = SvgaMovie::decode(write(sampleMovie(3)));
    const QImage first = render(movie, 0);
    const QImage last = render(movie, 2);
    const auto at = [](const QImage &image, int x, int y) { return image.pixelColor(x, y); };
    struct Case {
        const char *what;
        const QImage &image;
        QPoint point;
        QColor expected;
    };
    const QColor clear(0, 0, 0, 0);
    // The half-alpha picture would reach to x = 90, so x = 75 is clear because of the clip and not
    // because nothing is there; 0.5 × 255 rounds to the 128 expected.
    const std::vector<Case> cases = {
        // The red square at (10 + frame, 10), 10 × 10.
        {"the red square, frame 0", first, {10, 15}, Qt::red},
        {"left of it", first, {9, 15}, clear},
        {"moved by two at frame 2", last, {11, 15}, clear},
        {"its right edge at frame 2", last, {21, 15}, Qt::red},
        // The blue picture at half alpha, 40 × 40 at (50, 10), clipped to 20 × 20.
        {"inside the clip", first, {55, 15}, QColor(0, 0, 255, 128)},
        {"outside the clip", first, {75, 15}, clear},
        {"below the clip", first, {55, 35}, clear},
        // The red square of 20 × 20 at (80, 80) through its 10 × 10 mask; the mask is not drawn itself.
        {"inside the mask", first, {85, 85}, Qt::red},
        {"outside the mask", first, {95, 95}, clear},
        // Shapes: a green triangle, a black stroked rect, a yellow ellipse moved by (1, 1).
        {"the triangle", first, {20, 65}, Qt::green},
        {"the triangle kept at frame 2", last, {20, 65}, Qt::green},
        {"the rect's stroke", first, {40, 65}, Qt::black},
        {"the rect's inside", first, {45, 65}, clear},
        {"the ellipse", first, {71, 71}, Qt::yellow},
    };
    for (const Case &c : cases) {
        const QColor got = at(c.image, c.point.x(), c.point.y());
        // Channels are stored premultiplied by alpha and rounded, so reading them back may be off
        // by a step or two.
        EXPECT_NEAR(got.red(), c.expected.red(), 2) << c.what;
        EXPECT_NEAR(got.green(), c.expected.green(), 2) << c.what;
        EXPECT_NEAR(got.blue(), c.expected.blue(), 2) << c.what;
        EXPECT_NEAR(got.alpha(), c.expected.alpha(), 2) << c.what;
    }
}

TEST(SvgaRenderer, SkipsAlphaZeroAndFitsTheViewBox)
{
    Movie movie;
    movie.width = 50;
    movie.height = 100;
    movie.images = {{QStringLiteral("red"), png(QSize(10, 10), Qt::red)}};
    // The first sprite covers the whole box at alpha 0, the second a 10 × 10 corner at full alpha;
    // the point (80, 50) lies in the first alone.
    movie.sprites = {Sprite{QStringLiteral("red"), {}, {Frame{0, QRectF(0, 0, 50, 100), {}, {}, {}}}},
                     Sprite{QStringLiteral("red"), {}, {Frame{1, QRectF(0, 0, 10, 10), {}, {}, {}}}}};
    const SvgaMovie read = SvgaMovie::decode(write(movie));
    // 50 × 100 into 200 × 100: scaled by 1, centred, so it spans x 75 to 125.
    const QImage image = render(read, 0, QSize(200, 100));
    EXPECT_EQ(image.pixelColor(80, 5), QColor(Qt::red));
    EXPECT_EQ(image.pixelColor(74, 5).alpha(), 0);
    EXPECT_EQ(image.pixelColor(80, 50).alpha(), 0) << "the alpha-0 sprite is not drawn";
    EXPECT_EQ(svga_renderer::fitted(QSizeF(50, 100), QRectF(0, 0, 200, 100), Qt::AlignBottom | Qt::AlignLeft),
              QRectF(0, 0, 50, 100));
    // The scale is the smaller of 200/100 and 200/50, so 2: 100 × 50 becomes 200 × 100, and the
    // bottom alignment puts its top at y = 100.
    EXPECT_EQ(
        svga_renderer::fitted(QSizeF(100, 50), QRectF(0, 0, 200, 200), Qt::AlignBottom | Qt::AlignHCenter),
        QRectF(0, 100, 200, 100));
}

TEST_F(SvgaPlayer, PlaysEachFrameAtItsTimeAndCompletesOnce)
{
    Movie written = sampleMovie(4);
    written.fps = 30; // 33.3 ms a frame: the steps are 33, 34, 33, 33
    SvgaPlayerWidget player;
    player.resize(100, 100);
    EXPECT_TRUE(player.testAttribute(Qt::WA_TransparentForMouseEvents));
    // Watching starts before setMovie, so the list of shown frames includes frame 0.
    QSignalSpy frames(&player, &SvgaPlayerWidget::frameShown);
    QSignalSpy completed(&player, &SvgaPlayerWidget::completed);
    player.setMovie(SvgaMovie::decode(write(written)));
    player.play();
    EXPECT_TRUE(player.isAnimating());
    EXPECT_EQ(player.currentFrame(), 0);
    ui_clock::advance(32ms);
    EXPECT_EQ(player.currentFrame(), 0);
    ui_clock::advance(1ms);
    EXPECT_EQ(player.currentFrame(), 1);
    ui_clock::advance(34ms); // 67 ms
    EXPECT_EQ(player.currentFrame(), 2);
    ui_clock::advance(65ms); // 132 ms: frame 3 is due at 100 ms, the end at 133 ms
    EXPECT_EQ(player.currentFrame(), 3);
    EXPECT_EQ(completed.count(), 0);
    ui_clock::advance(1ms);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_FALSE(player.isAnimating());
    ui_clock::advance(1s);
    EXPECT_EQ(completed.count(), 1);
    std::vector<int> shown;
    for (const QList<QVariant> &args : frames)
        shown.push_back(args.at(0).toInt());
    // Four entries mean that frame 0 was told once, though both setMovie and play come before it.
    EXPECT_EQ(shown, (std::vector<int>{0, 1, 2, 3}));

    // Stopped half-way: it stays and never completes; played again it starts over.
    player.play();
    // 40 ms lies between frame 1 at 33 ms and frame 2 at 67 ms.
    ui_clock::advance(40ms);
    player.stop();
    ui_clock::advance(1s);
    EXPECT_EQ(player.currentFrame(), 1);
    EXPECT_EQ(completed.count(), 1);
    player.play();
    EXPECT_EQ(player.currentFrame(), 0);
    // Clearing in the middle of a run drops the movie and ends the run without a completion; -1 is
    // the frame number when there is no movie.
    player.clear();
    ui_clock::advance(1s);
    EXPECT_EQ(completed.count(), 1);
    EXPECT_EQ(player.currentFrame(), -1);
    EXPECT_TRUE(player.movie().isNull());
}
