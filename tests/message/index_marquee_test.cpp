#include <QApplication>

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "app/components/marquee_text.h"
#include "tests/support/wait_until.h"

namespace index_marquee_test {

namespace {

class MarqueeTextTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        marquee = new MarqueeText(QStringLiteral("通知：本周六凌晨 2:00-4:00 系统升级维护 🎉 Service upgrade"),
                                  20, window.get());
        marquee->setClock([this] { return now; });
        window->resize(800, 40);
        window->show();
        test_wait::drain(2);
    }

    // Lays the marquee out `width` wide, as its parent's layout would.
    void setWidth(int width) { marquee->resize(width, marquee->sizeHint().height()); }

    std::int64_t now = 0;
    std::unique_ptr<QWidget> window;
    MarqueeText *marquee = nullptr;
};

} // namespace

TEST(MarqueeTextLoop, OneLoopLastsTheDistanceAtTheSpeedWithinOneToSixtySeconds)
{
    const struct {
        double distance;
        double speed;
        int ms;
    } cases[] = {
        {260 + 40, 20, 15000},                   // a text 260 wide: 300 px at 20 px/s
        {300, 28, 10714},                        // the announcement's pace: 10714.28... rounds down
        {40000 + 40, 20, 60000},                 // capped
        {45, 28, 1607},          {10, 28, 1000}, // at least a second
        {300, 0, 60000},                         // no speed counts as 1 px/s, then capped
        {30, -5, 30000},                         // a negative one too
        {301, 28, 10750},
    };
    for (const auto &c : cases)
        EXPECT_EQ(MarqueeText::loopDurationFor(c.distance, c.speed), c.ms) << c.distance << " at " << c.speed;
}

TEST_F(MarqueeTextTest, AFittingTextStandsStillAndALongOneRunsInAnEndlessLoop)
{
    const int tw = marquee->textWidth();
    ASSERT_GT(tw, 100);
    setWidth(tw + 10);
    EXPECT_FALSE(marquee->isScrolling());
    now += 5000;
    EXPECT_EQ(marquee->firstCopyX(), 0.0) << "still, left-aligned";

    // The box shrinks below the text: it starts at once from the left edge.
    setWidth(tw - 60);
    ASSERT_TRUE(marquee->isScrolling());
    const double d = tw + MarqueeText::kGap;
    EXPECT_EQ(marquee->distance(), d);
    EXPECT_EQ(marquee->loopDurationMs(), MarqueeText::loopDurationFor(d, 20));
    EXPECT_DOUBLE_EQ(marquee->firstCopyX(), 0.0);
    EXPECT_DOUBLE_EQ(marquee->secondCopyX(), d);

    const int loop = marquee->loopDurationMs();
    now += loop / 4;
    EXPECT_NEAR(marquee->value(), double(loop / 4) / loop, 1e-9);
    EXPECT_NEAR(marquee->firstCopyX(), -marquee->value() * d, 1e-9);
    EXPECT_NEAR(marquee->secondCopyX() - marquee->firstCopyX(), d, 1e-9)
        << "the copies stay one distance apart";

    // After a whole loop the picture is where it started, and it goes on.
    now += loop;
    EXPECT_NEAR(marquee->value(), double(loop / 4) / loop, 1e-9);
    EXPECT_TRUE(marquee->isScrolling());

    // Growing wide enough again stops it back at the start.
    setWidth(tw + 1);
    EXPECT_FALSE(marquee->isScrolling());
    EXPECT_EQ(marquee->value(), 0.0);
    EXPECT_EQ(marquee->firstCopyX(), 0.0);
}

TEST_F(MarqueeTextTest, ADistanceChangeOfHalfAPixelOrMoreRetimesTheLoopFromWhereItIs)
{
    const int tw = marquee->textWidth();
    setWidth(tw / 2);
    ASSERT_TRUE(marquee->isScrolling());
    const int firstLoop = marquee->loopDurationMs();
    now += firstLoop / 2;
    const double halfWay = marquee->value();
    ASSERT_NEAR(halfWay, 0.5, 0.01);

    // A width change keeps the distance (it is the text's): nothing restarts.
    setWidth(tw / 3);
    EXPECT_EQ(marquee->loopDurationMs(), firstLoop);
    EXPECT_DOUBLE_EQ(marquee->value(), halfWay);

    // A longer text: a new duration, the loop goes on from its current value.
    marquee->setText(marquee->text() + QStringLiteral(" — 请提前保存好您的聊天记录"));
    const double d = marquee->textWidth() + MarqueeText::kGap;
    EXPECT_EQ(marquee->distance(), d);
    EXPECT_EQ(marquee->loopDurationMs(), MarqueeText::loopDurationFor(d, 20));
    EXPECT_GT(marquee->loopDurationMs(), firstLoop);
    EXPECT_DOUBLE_EQ(marquee->value(), halfWay);

    // A new version starts over at the left edge.
    marquee->restart();
    EXPECT_TRUE(marquee->isScrolling());
    EXPECT_EQ(marquee->value(), 0.0);
    now += 100;
    EXPECT_GT(marquee->value(), 0.0);
}

} // namespace index_marquee_test
