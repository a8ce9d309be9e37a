// The pager's pages, drags, wheel, keys and animation; the visible share of a widget; the video surface.
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "app/components/vertical_pager.h"
#include "app/components/video_player.h"
#include "app/components/video_surface.h"
#include "app/components/visibility_watcher.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "engine/plugin_registrar.h"
#include "tests/short/fake_video_players.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace pager_widgets_test {

namespace {

// Checks a VerticalPager, a VisibilityWatcher, a VideoSurface and a VideoPlayer through their
// public calls and real Qt events. The fixture gives each pager test a fresh 200 x 400 pager of
// ten pages, whose builder records in `live` and `built` which pages exist and how many were made.
// The tests then move it by jump, drag, wheel, key or animation, and finishAnimation() carries a
// started animation to its end so that no test waits for it. The two video tests put a fake
// factory into a local registrar and hand that to app_state before they create a player.
class VerticalPagerTest : public ::testing::Test {
protected:
    VerticalPagerTest()
    {
        pager.resize(200, 400);
        pager.setBuilder([this](int index) {
            auto *page = new QLabel(QString::number(index));
            live.insert(index);
            // The index is the one the page was built for. A page rebound to another index still
            // erases its first one, so `live` matches the pager only without a rebinder; the
            // rebinder test asks builtPages() instead.
            QObject::connect(page, &QObject::destroyed, [this, index] { live.erase(index); });
            ++built;
            return page;
        });
        pager.setPageCount(10);
    }

    std::vector<int> reported(const QSignalSpy &spy) const
    {
        std::vector<int> out;
        for (const auto &args : spy)
            out.push_back(args.at(0).toInt());
        return out;
    }
    void drag(int fromY, int toY)
    {
        QTest::mousePress(&pager, Qt::LeftButton, {}, QPoint(100, fromY));
        // Even steps let the pager see the positions in between: a drag from 380 to -260 moves 80
        // px a step, or 0.2 of a page, and crosses both half-way points on separate moves.
        const int steps = 8;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(&pager, QPoint(100, fromY + (toY - fromY) * i / steps));
        QTest::mouseRelease(&pager, Qt::LeftButton, {}, QPoint(100, toY));
    }
    // Runs the running animation to its end without waiting for the clock.
    void finishAnimation()
    {
        // Qt stops an animation when its time reaches the duration, so the end is handled inside
        // this call. With nothing running the call does nothing, as after a key that cannot move
        // the pager.
        if (pager.isAnimating())
            pager.animation()->setCurrentTime(pager.animation()->duration());
    }

    // Before the pager: its pages report their end into it while it goes.
    std::set<int> live;
    int built = 0;
    VerticalPager pager;
};

TEST_F(VerticalPagerTest, OnlyThePageShownAndItsNeighboursExist)
{
    // Page 0 has no neighbour above it, so two pages exist and not three.
    EXPECT_EQ(live, (std::set<int>{0, 1}));
    pager.jumpToPage(5);
    // Read straight after the jump with no event loop in between, so the pages left behind must be
    // deleted at once; a deferred delete would still leave 0 and 1 in the set.
    EXPECT_EQ(live, (std::set<int>{4, 5, 6}));
    EXPECT_EQ(pager.pageAt(5)->geometry(), QRect(0, 0, 200, 400));
    EXPECT_EQ(pager.pageAt(6)->geometry(), QRect(0, 400, 200, 400));
    pager.jumpToPage(9);
    EXPECT_EQ(live, (std::set<int>{8, 9}));
    // Fewer pages: the position stays on a page that still exists.
    pager.setPageCount(3);
    EXPECT_EQ(pager.page(), 2);
    EXPECT_EQ(live, (std::set<int>{1, 2}));
    pager.setPageCount(0);
    EXPECT_TRUE(live.empty());
}

TEST_F(VerticalPagerTest, ARebinderTurnsLeavingPagesIntoComingOnesAndARefusedPageIsBuiltAnew)
{
    bool refuse = false;
    int rebound = 0;
    pager.setRebinder([&](QWidget *page, int index) {
        if (refuse)
            return false;
        static_cast<QLabel *>(page)->setText(QString::number(index));
        ++rebound;
        return true;
    });
    const auto expectPagesShowTheirIndexes = [&] {
        // Counting the direct children finds a page that the pager no longer lists but has not
        // deleted.
        const QList<QLabel *> labels = pager.findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
        EXPECT_EQ(labels.size(), pager.builtPageCount());
        for (const int index : pager.builtPages()) {
            SCOPED_TRACE(index);
            EXPECT_EQ(static_cast<QLabel *>(pager.pageAt(index))->text(), QString::number(index));
            // A page sits at its distance from the current one times the height: with page 2
            // current, page 1 is at y = -400 and page 3 at y = 400.
            EXPECT_EQ(pager.pageAt(index)->geometry(), QRect(0, (index - pager.page()) * 400, 200, 400));
        }
    };
    pager.jumpToPage(1);
    // Pages 0 and 1 stay in the window and only 2 comes. No page leaves, so there is nothing to
    // rebind and the builder makes the third.
    EXPECT_EQ(built, 3);
    // A QPointer turns null when its widget is deleted, so a new page that happened to get the
    // same address could not pass for the old one.
    const QPointer<QWidget> first = pager.pageAt(0);
    pager.jumpToPage(2);
    EXPECT_EQ(pager.pageAt(3), first.data());
    EXPECT_EQ(built, 3);
    EXPECT_EQ(rebound, 1);
    expectPagesShowTheirIndexes();
    // A jump past the window turns all three.
    pager.jumpToPage(6);
    EXPECT_EQ(built, 3);
    // The window goes from 1-3 to 5-7 with no page in common, so three rebinds add to the one
    // before.
    EXPECT_EQ(rebound, 4);
    expectPagesShowTheirIndexes();
    // Refused: the leaving pages go and the builder makes the coming ones.
    refuse = true;
    pager.jumpToPage(8);
    // The window goes from 5-7 to 7-9. Page 7 stays, while 8 and 9 are refused and built, which
    // makes 3 + 2 = 5.
    EXPECT_EQ(built, 5);
    EXPECT_EQ(rebound, 4);
    EXPECT_EQ(pager.builtPageCount(), 3);
    expectPagesShowTheirIndexes();
    // Backwards the same.
    refuse = false;
    pager.jumpToPage(7);
    EXPECT_EQ(built, 5);
    // Page 9 leaves the window and becomes page 6.
    EXPECT_EQ(rebound, 5);
    expectPagesShowTheirIndexes();
}

TEST_F(VerticalPagerTest, ADragReportsEachRoundedPageAndTheReleaseSnapsToTheNearest)
{
    pager.show();
    QSignalSpy changes(&pager, &VerticalPager::pageChanged);
    // Up by 0.4 of a page: no page change, and the release goes back to page 0.
    drag(300, 140);
    // 160 px of 400 is 0.4. The release has only started the way back, so the position is still
    // where the drag left it.
    EXPECT_NEAR(pager.position(), 0.4, 0.01);
    EXPECT_TRUE(changes.isEmpty());
    finishAnimation();
    EXPECT_DOUBLE_EQ(pager.position(), 0.0);
    EXPECT_TRUE(changes.isEmpty());
    // Up by 1.6 pages: pages 1 and 2 reported as the drag passes half way, the release snaps to 2.
    drag(380, 380 - 640);
    // The position runs 0.2, 0.4, 0.6 and on to 1.6. It rounds to 1 from the third move and to 2
    // at the last one, so each page is reported once.
    EXPECT_EQ(reported(changes), (std::vector<int>{1, 2}));
    finishAnimation();
    EXPECT_DOUBLE_EQ(pager.position(), 2.0);
    EXPECT_EQ(reported(changes), (std::vector<int>{1, 2}));
    // Past the first page nothing moves.
    pager.jumpToPage(0);
    changes.clear();
    drag(100, 350);
    // Pulling down on page 0 would give a negative position, which is held at 0, so the release
    // has nothing to report either.
    EXPECT_DOUBLE_EQ(pager.position(), 0.0);
    EXPECT_TRUE(changes.isEmpty());
}

TEST_F(VerticalPagerTest, AnAnimationReportsOnlyItsTargetWhenItEnds)
{
    QSignalSpy changes(&pager, &VerticalPager::pageChanged);
    pager.animateToPage(4);
    ASSERT_TRUE(pager.isAnimating());
    EXPECT_EQ(pager.animation()->duration(), 300);
    EXPECT_EQ(pager.animation()->easingCurve().type(), QEasingCurve::InOutQuad);
    // Half the time is half the way on an in-out curve; the pages on the way are built, none reported.
    pager.animation()->setCurrentTime(150);
    // The animation's time is set by hand, so the position is exact whatever the speed of the
    // machine.
    EXPECT_NEAR(pager.position(), 2.0, 1e-9);
    EXPECT_EQ(live, (std::set<int>{1, 2, 3}));
    pager.animation()->setCurrentTime(75);
    // A quarter of the time on this curve is 2 x 0.25² = 0.125 of the way, so the position is 0.5.
    EXPECT_NEAR(pager.position(), 4.0 * QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(0.25), 1e-9);
    EXPECT_TRUE(changes.isEmpty());
    finishAnimation();
    EXPECT_EQ(reported(changes), (std::vector<int>{4}));
    EXPECT_EQ(pager.page(), 4);
    // Past the last page: clamped.
    pager.animateToPage(42, 0);
    // With a duration of 0 the target is reached and reported before the call returns, so
    // finishAnimation() is not needed. Index 42 becomes 9, the last of ten pages.
    EXPECT_EQ(reported(changes), (std::vector<int>{4, 9}));
}

TEST_F(VerticalPagerTest, TheWheelAndTheArrowKeysMoveOnePage)
{
    QSignalSpy changes(&pager, &VerticalPager::pageChanged);
    // The cases share one pager and run in order: each expected page counts from where the case
    // before it ended.
    const struct {
        const char *what;
        std::function<void()> act;
        int expected;
    } cases[] = {
        {"wheel down",
         [&] {
             // 120 units are one notch of a usual wheel, and a negative y turns it towards the
             // user, which leads to the next page.
             QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, -120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(&pager, &wheel);
         },
         1},
        {"key down", [&] { QTest::keyClick(&pager, Qt::Key_Down); }, 2},
        {"key up", [&] { QTest::keyClick(&pager, Qt::Key_Up); }, 1},
        {"wheel up",
         [&] {
             QWheelEvent wheel(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, 120), Qt::NoButton,
                               Qt::NoModifier, Qt::NoScrollPhase, false);
             QCoreApplication::sendEvent(&pager, &wheel);
         },
         0},
        {"key up on the first page", [&] { QTest::keyClick(&pager, Qt::Key_Up); }, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        c.act();
        finishAnimation();
        EXPECT_EQ(pager.page(), c.expected);
        EXPECT_DOUBLE_EQ(pager.position(), c.expected);
    }
    // Four entries for five cases: the key up on page 0 changes nothing and so reports nothing.
    EXPECT_EQ(reported(changes), (std::vector<int>{1, 2, 1, 0}));
}

TEST(VisibilityWatcherTest, TheShareFollowsClippingHidingAndTheNavigatorsTopPage)
{
    // The duration is static and holds for every Navigator. At 0, pushing and popping pages does
    // not have to wait for a transition.
    Navigator::setTransitionDurationMs(0);
    Navigator navigator;
    navigator.resize(200, 400);
    auto *page = new QWidget;
    navigator.pushPage(page, Navigator::Transition::none);
    auto *watched = new QWidget(page);
    watched->setGeometry(0, 0, 200, 400);
    VisibilityWatcher watcher(watched);
    QSignalSpy reports(&watcher, &VisibilityWatcher::visibilityChanged);
    EXPECT_EQ(watcher.visibleFraction(), 0.0) << "nothing is seen before the window shows";
    navigator.show();
    ASSERT_TRUE(test_wait::until([&] { return watcher.visibleFraction() == 1.0; }));

    watched->move(0, 300); // a quarter still inside the page
    // Only y 300 to 400 of the watched widget lies inside the page, 100 of its 400 px.
    EXPECT_DOUBLE_EQ(watcher.visibleFraction(), 0.25);
    watched->move(0, 0);
    EXPECT_DOUBLE_EQ(watcher.visibleFraction(), 1.0);
    page->resize(200, 100);
    EXPECT_DOUBLE_EQ(watcher.visibleFraction(), 0.25) << "the ancestor's rect clips it";
    page->resize(200, 400);
    watched->hide();
    EXPECT_DOUBLE_EQ(watcher.visibleFraction(), 0.0);
    watched->show();
    EXPECT_DOUBLE_EQ(watcher.visibleFraction(), 1.0);

    auto *over = new QWidget;
    navigator.pushPage(over, Navigator::Transition::none);
    // The watched widget keeps its size, place and own shown state here; being on a page that is
    // no longer the top one is enough to bring the share to 0.
    EXPECT_TRUE(test_wait::until([&] { return watcher.visibleFraction() == 0.0; })) << "covered by a page";
    navigator.pop();
    EXPECT_TRUE(test_wait::until([&] { return watcher.visibleFraction() == 1.0; }));
    // Every report is a change.
    for (int i = 1; i < reports.size(); ++i)
        EXPECT_NE(reports.at(i).at(0).toDouble(), reports.at(i - 1).at(0).toDouble());
}

TEST(VideoSurfaceTest, TheFrameSitsWholeInsideOnBlackAndOnlyANewFrameRepaints)
{
    PluginRegistrar registrar;
    auto players = std::make_shared<fake_video::Players>();
    registrar.registerService<VideoPlayerFactory>(players);
    // VideoPlayer::create() takes only the address, so the factory has to be in place in the
    // application state before it is called.
    app_state::setHost(nullptr, &registrar);
    std::unique_ptr<VideoPlayer> player =
        VideoPlayer::create(QUrl(QStringLiteral("https://cdn.example.com/a.mp4")));
    ASSERT_NE(player, nullptr);
    foundations_test::run(player->initialize());
    auto *fake = players->playerFor(QStringLiteral("https://cdn.example.com/a.mp4"));
    ASSERT_NE(fake, nullptr);

    VideoSurface surface;
    surface.resize(200, 400);
    // The surface gets a plain pointer. It is declared after the player, so it is destroyed first.
    surface.setPlayer(player.get());
    QSignalSpy first(&surface, &VideoSurface::firstFrame);
    EXPECT_FALSE(surface.hasFrame());
    EXPECT_EQ(surface.grab().toImage().pixelColor(100, 200), QColor(Qt::black));

    fake->showFrame(Qt::red); // 32 x 48: fitted to 200 x 300, centred
    EXPECT_EQ(first.size(), 1);
    EXPECT_TRUE(surface.hasFrame());
    // The smaller scale wins: 200 / 32 = 6.25 against 400 / 48 = 8.33. The height becomes 48 x
    // 6.25 = 300, which leaves bands of 50 px above and below.
    EXPECT_EQ(surface.frameRect(), QRect(0, 50, 200, 300));
    const QImage shot = surface.grab().toImage();
    EXPECT_EQ(shot.pixelColor(100, 200), QColor(Qt::red));
    EXPECT_EQ(shot.pixelColor(100, 20), QColor(Qt::black));
    EXPECT_EQ(shot.pixelColor(100, 380), QColor(Qt::black));
    fake->showFrame(Qt::green);
    // The second frame is shown without another signal: firstFrame goes out once for this player.
    EXPECT_EQ(first.size(), 1);

    // Released, the surface is black again and stays so.
    foundations_test::run(player->release());
    // Releasing again must be harmless, so the second call has to complete without an exception.
    foundations_test::run(player->release());
    EXPECT_TRUE(player->isReleased());
    EXPECT_EQ(surface.grab().toImage().pixelColor(100, 200), QColor(Qt::black));
    // The registrar is a local, so the application state must let go of it before the test
    // returns.
    app_state::setHost(nullptr, nullptr);
}

TEST(VideoPlayerTest, InitialisationFailsWithThePlayersMessage)
{
    PluginRegistrar registrar;
    auto players = std::make_shared<fake_video::Players>();
    // Set before the player is created, so that its initialisation already meets the failure.
    players->log->failAll = true;
    registrar.registerService<VideoPlayerFactory>(players);
    app_state::setHost(nullptr, &registrar);
    std::unique_ptr<VideoPlayer> player =
        VideoPlayer::create(QUrl(QStringLiteral("https://cdn.example.com/b.mp4")));
    ASSERT_NE(player, nullptr);
    try {
        foundations_test::run(player->initialize());
        ADD_FAILURE() << "the initialisation succeeded";
    } catch (const std::runtime_error &e) {
        // The error thrown inside the coroutine comes out of run() with its text unchanged. An
        // exception of another type would not be caught here and would fail the test.
        EXPECT_EQ(std::string(e.what()), "cannot open https://cdn.example.com/b.mp4");
    }
    EXPECT_FALSE(player->isInitialized());
    app_state::setHost(nullptr, nullptr);
}

} // namespace

} // namespace pager_widgets_test
