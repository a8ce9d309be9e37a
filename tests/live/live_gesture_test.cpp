// Likes on the live screen: taps turned into single taps, hearts and batches on the manual UI clock, and the
// hearts' own animation.
#include <gtest/gtest.h>

#include <QWidget>

#include <memory>
#include <stdexcept>
#include <vector>

#include "app/utils/ui_clock.h"
#include "app/views/live/view/live_gesture.h"

namespace live_gesture_test {
namespace {

using namespace std::chrono_literals;
using live::LiveGesture;
using live::TikTokFavoriteAnimationIcon;

// Drives a real LiveGesture on a clock that moves only when told to, and records what its three
// callbacks report and when.
class LiveGestureTest : public ::testing::Test {
protected:
    void SetUp() override { ui_clock::setManual(true); }
    void TearDown() override
    {
        // Destroying the gesture can still hand over a batch, and that callback reads the manual
        // clock and appends to `sends`. So it goes while the clock is manual and before the
        // members declared after it are destroyed.
        gesture.reset();
        ui_clock::setManual(false);
    }

    void make()
    {
        gesture = std::make_unique<LiveGesture>(
            new QWidget, [this] { ++added; },
            [this] { singleTaps.push_back(std::int64_t(ui_clock::manualNow().count())); },
            [this](std::int64_t n) {
                // Throws before recording, so a refused batch leaves no entry in `sends`.
                if (throwing)
                    throw std::runtime_error("refused");
                sends.push_back({n, std::int64_t(ui_clock::manualNow().count())});
            });
        gesture->resize(375, 667);
    }
    // Moves the clock to `at` ms since the start.
    void until(std::int64_t at)
    {
        // A time already reached is ignored; the clock never runs backwards here.
        const auto now = ui_clock::manualNow().count();
        if (at > now)
            ui_clock::advance(std::chrono::milliseconds(at - now));
    }

    std::unique_ptr<LiveGesture> gesture;
    int added = 0;
    bool throwing = false;
    std::vector<std::int64_t> singleTaps;
    std::vector<std::pair<std::int64_t, std::int64_t>> sends; // (count, at ms)
};

} // namespace

TEST_F(LiveGestureTest, TapsBecomeSingleTapsHeartsAndBatches)
{
    enum Kind { tap, cancel, dispose };
    struct Event {
        std::int64_t at;
        Kind kind = tap;
    };
    using Sends = std::vector<std::pair<std::int64_t, std::int64_t>>;
    struct Row {
        const char *name;
        std::vector<Event> events;
        std::vector<std::int64_t> singleTaps;
        int hearts;
        Sends sends;
    };
    // Times are in ms. A tap under 300 ms after the first makes a heart, and a batch leaves 500 ms
    // after the last heart: taps at 0 and 200 give one heart, sent at 700. At exactly 300 both
    // stay single taps. Once hearts have begun, a gap of 600 still adds one, while 1300 starts
    // anew.
    const Row rows[] = {
        {"one tap", {{0}}, {300}, 0, {}},
        {"two taps 300 ms apart", {{0}, {300}}, {300, 600}, 0, {}},
        {"two taps under 300 ms", {{0}, {200}}, {}, 1, {{1, 700}}},
        {"ten quick taps",
         {{0}, {100}, {200}, {300}, {400}, {500}, {600}, {700}, {800}, {900}},
         {},
         9,
         {{9, 1400}}},
        {"taps past the like window start anew", {{0}, {100}, {1400}, {1450}}, {}, 2, {{1, 600}, {1, 1950}}},
        {"hearts 600 ms apart", {{0}, {100}, {700}}, {}, 2, {{1, 600}, {1, 1200}}},
        {"disposal 200 ms after a burst", {{0}, {100}, {150}, {350, dispose}}, {}, 2, {{2, 350}}},
        {"a cancel hands over at once", {{0}, {100}, {150}, {200, cancel}}, {}, 2, {{2, 200}}},
        {"a cancel ends the sequence", {{0}, {100}, {200, cancel}, {250}}, {550}, 1, {{1, 200}}},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Leaving and re-entering manual mode restarts the clock at 0, which the absolute times in
        // the rows rely on; otherwise `until` would skip them.
        ui_clock::setManual(false);
        ui_clock::setManual(true);
        added = 0;
        singleTaps.clear();
        sends.clear();
        make();
        for (const Event &e : row.events) {
            until(e.at);
            if (e.kind == tap)
                gesture->press(QPointF(100, 200));
            else if (e.kind == cancel)
                gesture->cancel();
            else
                gesture.reset();
        }
        // The extra 3 s lets a late or repeated callback show up. After a disposal the gesture is
        // gone, and only the clock moves.
        until(row.events.back().at + 3000);
        EXPECT_EQ(singleTaps, row.singleTaps);
        EXPECT_EQ(added, row.hearts);
        EXPECT_EQ(sends, row.sends);
        gesture.reset();
    }
}

// A refused hand-over keeps the count, so the next batch carries it too.
TEST_F(LiveGestureTest, AFailedHandOverKeepsTheCount)
{
    make();
    throwing = true;
    gesture->press({10, 10});
    gesture->press({10, 10});
    // The heart made at 0 was due at 500 and refused, so it is still counted.
    until(600);
    EXPECT_EQ(gesture->favoriteCount(), 1);
    throwing = false;
    // Nothing is retried during this wait. The pause also ends the like sequence, so the next two
    // taps add one heart, not two: 1 kept + 1 new = 2, sent at 2000 + 500.
    until(2000);
    gesture->press({10, 10});
    gesture->press({10, 10});
    until(3000);
    EXPECT_EQ(sends, (std::vector<std::pair<std::int64_t, std::int64_t>>{{2, 2500}}));
    EXPECT_EQ(gesture->favoriteCount(), 0);
}

TEST_F(LiveGestureTest, HeartsAnimateAndLeave)
{
    // The heart appears slightly oversized while fading in, rests at its own size, then doubles as
    // it fades out.
    const struct {
        double t, scale, opacity;
    } rows[] = {{0.05, 1.05, 0.495}, {0.5, 1.0, 0.99}, {0.9, 1.5, 0.49}, {1.0, 2.0, 0.0}};
    for (const auto &row : rows) {
        SCOPED_TRACE(row.t);
        EXPECT_NEAR(TikTokFavoriteAnimationIcon::scaleAt(row.t), row.scale, 1e-9);
        EXPECT_NEAR(TikTokFavoriteAnimationIcon::opacityAt(row.t), row.opacity, 1e-9);
    }

    make();
    gesture->press({120, 300});
    gesture->press({140, 320});
    ASSERT_EQ(gesture->hearts().size(), 1u);
    EXPECT_EQ(gesture->hearts().front().point, QPointF(140, 320));
    // The widget is larger than the heart it draws: the box starts 100 px in and 150 px down, so a
    // tap at (140, 320) puts the widget's corner at (-10, 120).
    auto icons = gesture->findChildren<TikTokFavoriteAnimationIcon *>();
    ASSERT_EQ(icons.size(), 1);
    EXPECT_LE(std::abs(icons.front()->angle()), 3.14159265 / 10);
    // The heart's 100 px box has its top left at the tap less 50 in each direction.
    EXPECT_EQ(icons.front()->geometry().topLeft() + QPoint(100, 150), QPoint(90, 270));
    until(800);
    // Half of the 1600 ms life; the tolerance is about 17 ms, roughly one frame.
    EXPECT_NEAR(icons.front()->t(), 0.5, 0.011);
    // The heart lasts through 1599 ms and is gone at 1600, so `icons` is not touched from there
    // on.
    until(1599);
    EXPECT_EQ(gesture->hearts().size(), 1u);
    until(1600);
    EXPECT_TRUE(gesture->hearts().empty());
}

} // namespace live_gesture_test
