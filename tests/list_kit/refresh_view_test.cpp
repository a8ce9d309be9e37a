// Pull-to-refresh and load-more of the list view, driven by synthesised wheel, touchpad and mouse input.
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/components/list/load_more_footer.h"
#include "app/components/list/refresh_header.h"
#include "app/components/list/refresh_list_view.h"
#include "app/styles/f_style.h"
#include "tests/list_kit/list_kit_fixtures.h"
#include "tests/support/wait_until.h"

namespace refresh_view_test {

using namespace listkit_test;

namespace {

constexpr int kRowHeight = RowDelegate::defaultRowHeight;

// Drives a real, shown view over a scripted model. Without an event loop turn no timer fires, so
// what a test sees comes from its own events and answers. The view does not own its delegate or
// model; both are declared before it and so outlive it.
class RefreshViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = std::make_unique<PersonModel>(loader.loader());
        view = std::make_unique<RefreshListView>();
        view->setItemDelegate(&delegate);
        // Lets the view take one row's height for all, which holds because this delegate does not
        // vary its heights.
        view->setUniformItemSizes(true);
        view->setModel(model.get());
        // A long pause: only the tests that want the spring-back shorten it.
        view->setWheelSettleInterval(600000);
        // A fixed size keeps the geometry checks repeatable: 20 default rows overflow it, while 20
        // rows of 20 pixels do not.
        view->resize(360, 600);
        view->show();
    }
    void TearDown() override
    {
        // The view goes first, so it never shows a model that is already gone.
        view.reset();
        model.reset();
    }

    // The first page, loaded without the view's help.
    void loadFirstPage(int rows = 20)
    {
        // A failed ASSERT in a helper leaves only the helper; the test itself goes on.
        ASSERT_TRUE(model->refresh());
        loader.answerLatest(rows);
    }
    QWidget *viewport() const { return view->viewport(); }
    QScrollBar *bar() const { return view->verticalScrollBar(); }
    int lastCallPage() const { return loader.callAt(loader.callCount() - 1).page; }

    ScriptedLoader loader;
    PersonDelegate delegate;
    std::unique_ptr<PersonModel> model;
    std::unique_ptr<RefreshListView> view;
};

TEST_F(RefreshViewTest, WheelPastTheTopPullsAndRefreshesAtTheThreshold)
{
    loadFirstPage();
    QSignalSpy triggered(view.get(), &RefreshListView::refreshTriggered);
    ASSERT_EQ(bar()->value(), 0);

    // 120 is one wheel notch. It pulls the header in but stays short of the threshold, so call 0,
    // the first page, is still the only one.
    sendWheel(viewport(), QPoint(0, 120));
    EXPECT_EQ(view->pullDistance(), RefreshListView::wheelNotchPull);
    EXPECT_TRUE(view->refreshHeader()->isVisible());
    EXPECT_FALSE(view->refreshHeader()->isRefreshing());
    EXPECT_EQ(loader.callCount(), 1);

    // A wheel has no release, so the refresh starts as soon as the second notch reaches the
    // threshold.
    sendWheel(viewport(), QPoint(0, 120));
    ASSERT_EQ(loader.callCount(), 2);
    EXPECT_EQ(lastCallPage(), 1);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(model->isRefreshing());
    EXPECT_TRUE(view->refreshHeader()->isVisible());
    EXPECT_TRUE(view->refreshHeader()->isRefreshing());
    EXPECT_TRUE(view->refreshHeader()->isAnimating());
    EXPECT_EQ(view->refreshHeader()->height(), RefreshListView::refreshingHeaderHeight);

    // Pulling again while it refreshes starts nothing.
    sendWheel(viewport(), QPoint(0, 240));
    EXPECT_EQ(loader.callCount(), 2);

    // The answer ends the refresh synchronously, so the header is already hidden on the next line.
    loader.answerLatest(20, QStringLiteral("fresh"));
    EXPECT_FALSE(view->refreshHeader()->isVisible());
    EXPECT_FALSE(view->refreshHeader()->isAnimating());
    EXPECT_EQ(model->index(0).data().toString(), QStringLiteral("fresh0"));
}

TEST_F(RefreshViewTest, WheelPullShortOfTheThresholdSpringsBack)
{
    loadFirstPage();
    // With no pause the pull springs back once the event loop runs. That happens only in
    // waitUntil, so the pull can still be seen right after the event.
    view->setWheelSettleInterval(0);
    sendWheel(viewport(), QPoint(0, 120));
    EXPECT_GT(view->pullDistance(), 0.0);
    ASSERT_TRUE(waitUntil([&] { return view->pullDistance() == 0.0; }));
    EXPECT_FALSE(view->refreshHeader()->isVisible());
    EXPECT_EQ(loader.callCount(), 1);

    // Scrolling back down takes the pull back first.
    view->setWheelSettleInterval(600000);
    sendWheel(viewport(), QPoint(0, 120));
    // One notch down cancels one notch up exactly. The event is used up by the pull, so the bar
    // does not move until the next notch.
    sendWheel(viewport(), QPoint(0, -120));
    EXPECT_EQ(view->pullDistance(), 0.0);
    EXPECT_EQ(bar()->value(), 0);
    sendWheel(viewport(), QPoint(0, -120));
    EXPECT_GT(bar()->value(), 0);
    EXPECT_EQ(loader.callCount(), 1);
}

TEST_F(RefreshViewTest, WheelAwayFromTheTopScrollsInsteadOfPulling)
{
    loadFirstPage();
    // There is content above this position, so the notch goes to the scroll bar. It is also far
    // enough from the end not to load the next page.
    bar()->setValue(300);
    sendWheel(viewport(), QPoint(0, 120));
    EXPECT_LT(bar()->value(), 300);
    EXPECT_EQ(view->pullDistance(), 0.0);
    EXPECT_EQ(loader.callCount(), 1);
}

TEST_F(RefreshViewTest, TouchpadPullRefreshesWhenTheFingersLiftPastTheThreshold)
{
    struct Case {
        const char *what;
        int pixelsPerUpdate;
        int updates;
        bool refreshes;
    };
    // The first case moves 2 * 100 = 200 pixels, the second only 60. Resistance scales both before
    // they are compared with the threshold.
    for (const Case &c : {Case{"past the threshold", 100, 2, true}, Case{"short of it", 60, 1, false}}) {
        SCOPED_TRACE(c.what);
        // The first case leaves its refresh running. Answering it gives the second case a loaded,
        // idle model without another call.
        if (model->isRefreshing())
            loader.answerLatest(20);
        else
            loadFirstPage();
        const int calls = loader.callCount();

        // Begin and end events carry no movement; they only mark when the fingers touch and lift.
        sendWheel(viewport(), QPoint(), QPoint(), Qt::ScrollBegin);
        for (int i = 0; i < c.updates; ++i)
            sendWheel(viewport(), QPoint(0, c.pixelsPerUpdate), QPoint(0, c.pixelsPerUpdate),
                      Qt::ScrollUpdate);
        EXPECT_EQ(view->pullDistance(), c.pixelsPerUpdate * c.updates * RefreshListView::pullResistance);
        // Nothing happens before the fingers lift.
        EXPECT_EQ(loader.callCount(), calls);
        sendWheel(viewport(), QPoint(), QPoint(), Qt::ScrollEnd);
        // The pull is gone after the lift in both cases. When a refresh started, the header stays
        // visible for that reason alone.
        EXPECT_EQ(view->pullDistance(), 0.0);
        EXPECT_EQ(loader.callCount(), calls + (c.refreshes ? 1 : 0));
        EXPECT_EQ(model->isRefreshing(), c.refreshes);
        EXPECT_EQ(view->refreshHeader()->isVisible(), c.refreshes);
    }
}

TEST_F(RefreshViewTest, MouseDragPastTheTopRefreshesOnReleaseAndClicksNothing)
{
    loadFirstPage();
    QSignalSpy clicks(&delegate, &RowDelegate::regionClicked);
    struct Case {
        const char *what;
        int dragBy;
        bool refreshes;
    };
    // The short drag comes first, so just the last case leaves a refresh running, which is
    // answered after the loop.
    for (const Case &c : {Case{"short of the threshold", 100, false}, Case{"past it", 240, true}}) {
        SCOPED_TRACE(c.what);
        const int calls = loader.callCount();
        const QPoint start(100, 30);
        sendMouse(viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
        sendMouse(viewport(), QEvent::MouseMove, start + QPoint(0, c.dragBy / 2), Qt::LeftButton);
        sendMouse(viewport(), QEvent::MouseMove, start + QPoint(0, c.dragBy), Qt::LeftButton);
        // The pull is measured from the press, not added up per move: for 240 the moves arrive at
        // 120 and 240, and the expected distance is 240 times the resistance, not 360 times.
        EXPECT_EQ(view->pullDistance(), c.dragBy * RefreshListView::pullResistance);
        EXPECT_EQ(bar()->value(), 0);
        sendMouse(viewport(), QEvent::MouseButtonRelease, start + QPoint(0, c.dragBy), Qt::NoButton);
        EXPECT_EQ(loader.callCount(), calls + (c.refreshes ? 1 : 0));
        EXPECT_EQ(view->pullDistance(), 0.0);
    }
    loader.answerLatest(20);
    // The drags start on a row, so without the drag being recognised a release could count as a
    // click there.
    EXPECT_EQ(clicks.count(), 0);
}

TEST_F(RefreshViewTest, ReachingTheEndLoadsTheNextPageAndTheFooterGoesAtTheEndOfData)
{
    loadFirstPage();
    QSignalSpy triggered(view.get(), &RefreshListView::loadMoreTriggered);
    ASSERT_TRUE(view->isFooterShown());
    EXPECT_TRUE(view->loadMoreFooter()->isVisible());
    EXPECT_FALSE(view->loadMoreFooter()->isAnimating());
    // The footer is scrolled to like one more row after the last.
    EXPECT_EQ(bar()->maximum(), 20 * kRowHeight + RefreshListView::footerHeight - viewport()->height());

    // One pixel outside the trigger distance, so nothing loads yet.
    bar()->setValue(bar()->maximum() - RefreshListView::loadMoreTriggerDistance - 1);
    EXPECT_EQ(loader.callCount(), 1);
    bar()->setValue(bar()->maximum());
    ASSERT_EQ(loader.callCount(), 2);
    EXPECT_EQ(lastCallPage(), 2);
    EXPECT_EQ(triggered.count(), 1);
    EXPECT_TRUE(view->loadMoreFooter()->isAnimating());
    // Row positions less the scroll value give viewport coordinates. At the maximum this comes to
    // the viewport height less the footer height, so the footer sits at the bottom edge.
    EXPECT_EQ(view->loadMoreFooter()->geometry().top(), 20 * kRowHeight - bar()->value());
    EXPECT_TRUE(viewport()->rect().intersects(view->loadMoreFooter()->geometry()));

    // The new rows push the end out of reach again, so the answer does not set off another load.
    loader.answerLatest(20);
    EXPECT_FALSE(view->loadMoreFooter()->isAnimating());
    EXPECT_EQ(bar()->maximum(), 40 * kRowHeight + RefreshListView::footerHeight - viewport()->height());

    // Scrolling on past the end (already there) loads too; a short page ends the data.
    view->scrollToBottom();
    // The load is already running if the line above reached the end, so the two steps together
    // still make one call.
    bar()->setValue(bar()->maximum());
    ASSERT_EQ(loader.callCount(), 3);
    EXPECT_EQ(lastCallPage(), 3);
    // Five records are a short page: 20 + 20 + 5 = 45 rows, and the footer's height leaves the
    // scroll range.
    loader.answerLatest(5);
    EXPECT_FALSE(model->hasMore());
    EXPECT_FALSE(view->isFooterShown());
    EXPECT_FALSE(view->loadMoreFooter()->isVisible());
    EXPECT_EQ(bar()->maximum(), 45 * kRowHeight - viewport()->height());

    bar()->setValue(bar()->maximum());
    // Neither arriving at the end nor pushing past it asks again once the data has ended.
    sendWheel(viewport(), QPoint(0, -120));
    EXPECT_EQ(loader.callCount(), 3);
}

TEST_F(RefreshViewTest, FailedLoadMoreIsRetriedByScrollingPastTheEnd)
{
    loadFirstPage();
    bar()->setValue(bar()->maximum());
    ASSERT_EQ(loader.callCount(), 2);
    loader.answer(1, ListPage<Person>::failed(0, QStringLiteral("offline")));
    EXPECT_TRUE(model->hasError());
    EXPECT_TRUE(view->isFooterShown());
    EXPECT_EQ(model->rowCount(), 20);

    // The view does not hammer the loader by itself...
    EXPECT_EQ(loader.callCount(), 2);
    // ...the user scrolling on past the end asks again.
    ASSERT_EQ(bar()->value(), bar()->maximum());
    sendWheel(viewport(), QPoint(0, -120));
    ASSERT_EQ(loader.callCount(), 3);
    EXPECT_EQ(lastCallPage(), 2);
    loader.answerLatest(20);
    EXPECT_FALSE(model->hasError());
    EXPECT_EQ(model->rowCount(), 40);

    // A drag up at the end does the same.
    bar()->setValue(bar()->maximum());
    // Reaching the new end asked for page 3 as call 3, which fails next.
    ASSERT_EQ(loader.callCount(), 4);
    loader.answer(3, ListPage<Person>::failed(0, QStringLiteral("offline")));
    const QPoint start(100, 500);
    sendMouse(viewport(), QEvent::MouseButtonPress, start, Qt::LeftButton);
    // A drag up of 80 pixels cannot scroll further either, so it counts as pushing past the end.
    // The failed page did not advance the paging, hence page 3 again.
    sendMouse(viewport(), QEvent::MouseMove, start - QPoint(0, 80), Qt::LeftButton);
    sendMouse(viewport(), QEvent::MouseButtonRelease, start - QPoint(0, 80), Qt::NoButton);
    ASSERT_EQ(loader.callCount(), 5);
    EXPECT_EQ(lastCallPage(), 3);
}

TEST_F(RefreshViewTest, APageThatDoesNotFillTheViewportLoadsTheNext)
{
    // Rows of 20 make a page only 20 * 20 = 400 high, which does not fill the 600 high view.
    delegate.setUniformRowHeight(20);
    ASSERT_TRUE(view->startRefresh());
    EXPECT_TRUE(view->refreshHeader()->isRefreshing());
    loader.answerLatest(20);
    // 20 rows of 20 and the footer leave room: the next page is asked for at once.
    ASSERT_EQ(loader.callCount(), 2);
    EXPECT_EQ(lastCallPage(), 2);
    loader.answerLatest(20);
    // Now the rows overflow the viewport and the end is out of sight.
    EXPECT_EQ(loader.callCount(), 2);
    EXPECT_EQ(bar()->value(), 0);
}

TEST_F(RefreshViewTest, NoFooterAndNoPagingBeforeTheFirstPageOrWhenDisabled)
{
    // Rows set directly did not come from a load, so there is no next page to offer, and the wheel
    // must not start one.
    model->setRecords(people(0, 5));
    EXPECT_FALSE(view->isFooterShown());
    sendWheel(viewport(), QPoint(0, -120));
    EXPECT_EQ(loader.callCount(), 0);

    loadFirstPage();
    EXPECT_TRUE(view->isFooterShown());
    // The switch also hides the footer of a list that still has more pages, and reaching the end
    // then loads nothing.
    view->setLoadMoreEnabled(false);
    EXPECT_FALSE(view->isFooterShown());
    bar()->setValue(bar()->maximum());
    EXPECT_EQ(loader.callCount(), 1);

    view->setRefreshEnabled(false);
    bar()->setValue(0);
    // Four notches, twice what triggers a refresh in the first test, so only the switch can be
    // holding it back.
    sendWheel(viewport(), QPoint(0, 480));
    EXPECT_EQ(view->pullDistance(), 0.0);
    EXPECT_FALSE(view->startRefresh());
    EXPECT_EQ(loader.callCount(), 1);
}

TEST_F(RefreshViewTest, HeaderDrawsTheAccentBlueArcOnTheLightPuckAndSpinsByStep)
{
    loadFirstPage();
    const QColor accent(0x00, 0x63, 0xFF);
    EXPECT_EQ(RefreshHeader::indicatorColor(), accent);
    EXPECT_EQ(RefreshHeader::puckColor(), FStyle::primaryColorBackgroundColor());
    // The accent is nowhere in the view at rest, so finding it later proves that the header was
    // drawn.
    EXPECT_FALSE(hasColor(view->grab().toImage(), accent));

    // Pulled part of the way: the puck slides in with a partial arc.
    sendWheel(viewport(), QPoint(0, 120));
    // A quarter notch more makes 150 in all, still below the 240 that starts a refresh, so the arc
    // is partial.
    sendWheel(viewport(), QPoint(0, 30));
    ASSERT_LT(view->pullDistance(), RefreshListView::refreshTriggerDistance);
    const QImage pulling = view->grab().toImage();
    EXPECT_TRUE(hasColor(pulling, accent));
    EXPECT_TRUE(hasColor(pulling, FStyle::primaryColorBackgroundColor()));

    sendWheel(viewport(), QPoint(0, 120));
    RefreshHeader *header = view->refreshHeader();
    ASSERT_TRUE(header->isRefreshing());

    // The spin moves one frame per step, whatever the timer does.
    header->setFrameInterval(300);
    const double start = header->arcStartDegrees();
    const double sweep = header->arcSweepDegrees();
    header->step();
    EXPECT_NEAR(header->phase(), 300.0 / RefreshHeader::spinCycleMs, 1e-9);
    EXPECT_NE(header->arcStartDegrees(), start);
    EXPECT_LT(header->arcSweepDegrees(), sweep); // sweeps are clockwise (negative); this one is longer
    const QImage refreshing = view->grab().toImage();
    EXPECT_TRUE(hasColor(refreshing, accent));
    EXPECT_TRUE(hasColor(refreshing, FStyle::primaryColorBackgroundColor()));
    loader.answerLatest(20);
    EXPECT_FALSE(header->isAnimating());
}

TEST_F(RefreshViewTest, FooterDrawsTheActivityIndicatorOnTheLightBackground)
{
    loadFirstPage();
    // Reaching the end starts the load that sets the footer animating; without a pending call it
    // would stand still.
    bar()->setValue(bar()->maximum());
    LoadMoreFooter *footer = view->loadMoreFooter();
    ASSERT_TRUE(footer->isAnimating());
    EXPECT_EQ(footer->height(), RefreshListView::footerHeight);
    EXPECT_EQ(footer->width(), viewport()->width());
    const QImage image = footer->grab().toImage();
    // A corner pixel, away from the ring of ticks, shows the plain background.
    EXPECT_EQ(QColor(image.pixel(2, 2)), FStyle::primaryColorBackgroundColor());
    // The ticks are drawn in the middle, over the background.
    EXPECT_NE(
        QColor(image.pixel(image.width() / 2, image.height() / 2 - LoadMoreFooter::indicatorRadius + 2)),
        FStyle::primaryColorBackgroundColor());

    const int head = footer->headTick();
    // The tick after the head is the next to take over and is fainter than the head. The remainder
    // wraps from the last tick to 0.
    EXPECT_GT(footer->tickAlpha(head), footer->tickAlpha((head + 1) % LoadMoreFooter::tickCount));
    footer->step();
    EXPECT_EQ(footer->headTick(), (head + 1) % LoadMoreFooter::tickCount);
    EXPECT_EQ(footer->tickAlpha(footer->headTick()), 147);
    // After the step the old head is one place behind the new one and has faded from 147 to 122.
    EXPECT_EQ(footer->tickAlpha(head), 122);

    // It is part of the view's picture, after the last row.
    EXPECT_TRUE(hasColor(view->grab().toImage(), FStyle::primaryColorBackgroundColor()));
    loader.answerLatest(20);
    EXPECT_FALSE(footer->isAnimating());
}

} // namespace

} // namespace refresh_view_test
