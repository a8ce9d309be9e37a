/*
 * Checks the posts below the circle's header: how the view model pages through them, what tabs,
 * pulls, the refresh button and events do to the rows, and what becomes of a reply that arrives
 * too late. The tests of the page seed posts, open it and act on it, then compare the view model
 * with the requests sent to kPostsPath. A tab, a pull or the refresh button empties the list
 * before the reply, whereas a refresh event keeps the rows until it comes. Holding the path makes
 * that moment visible.
 */
#include <QScrollBar>

#include <gtest/gtest.h>

#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/event/refresh_event.h"
#include "app/main.h"
#include "tests/circle_home/circle_home_fixture.h"

namespace circle_home_posts_test {

using namespace circle_home_fixture;

using CircleHomePosts = CircleHome;

TEST_F(CircleHomePosts, TheFirstPageAsksForTwentyOfTheCircleUnderTheComprehensiveSort)
{
    signInAs(kViewer);
    seedPosts(3);
    openHome(listed());
    settle();
    const Json params = lastParams(kPostsPath);
    // The types matter as well as the values: the page number and size are sent as numbers, the
    // circle id and the sort as strings.
    EXPECT_EQ(params["pageNo"], 1);
    EXPECT_EQ(params["pageSize"], 20);
    EXPECT_EQ(params["circleId"], "12");
    EXPECT_EQ(params["searchType"], "0");
    EXPECT_EQ(home->vm()->size(), 3);
    EXPECT_EQ(home->delegate()->variant(), CirclePostDelegate::Variant::home);
}

TEST_F(CircleHomePosts, AFullPageKeepsLoadMoreAShortOneEndsIt)
{
    signInAs(kViewer);
    struct Case {
        int posts;
        bool more;
    };
    // Whether more posts exist is judged by the length of the page alone. Twenty fill it, so more
    // are assumed even though the devservice has none, while nineteen end the list. pageNo is the
    // page to ask for next, hence 2 in both cases.
    for (const Case c : {Case{20, true}, Case{19, false}}) {
        SCOPED_TRACE(c.posts);
        delete window;
        window = nullptr;
        seedPosts(c.posts);
        openHome(listed());
        settle();
        EXPECT_EQ(home->vm()->size(), c.posts);
        EXPECT_EQ(home->vm()->hasMore(), c.more);
        EXPECT_EQ(home->vm()->pageNo(), 2);
    }
    const int sent = requestsTo(kPostsPath);
    // The page left over from the loop had 19 posts, so its list has ended: the call returns false
    // and sends nothing.
    EXPECT_FALSE(home->vm()->getAttentionNotesList()) << "the posts have ended";
    settle();
    EXPECT_EQ(requestsTo(kPostsPath), sent);

    seedPosts(25);
    // Changing the sort starts over at page 1 and lifts the end of the list. Of the 25 posts the
    // first page brings 20 and the second the other 5, which is short and ends the list again.
    home->vm()->setSearchType(2);
    settle();
    ASSERT_EQ(home->vm()->size(), 20);
    ASSERT_TRUE(home->vm()->getAttentionNotesList());
    settle();
    EXPECT_EQ(lastParams(kPostsPath)["pageNo"], 2);
    EXPECT_EQ(home->vm()->size(), 25) << "later pages append";
    EXPECT_FALSE(home->vm()->hasMore());
}

TEST_F(CircleHomePosts, AFailedPageKeepsTheListAndThePageNumber)
{
    signInAs(kViewer);
    seedPosts(25);
    openHome(listed());
    settle();
    MessageEndpoints::of(dev()).refusePath(kPostsPath, QStringLiteral("不行"));
    home->vm()->getAttentionNotesList();
    settle();
    EXPECT_EQ(home->vm()->size(), 20);
    // Page 1 had already moved this to 2. The failed request for page 2 leaves it there, so a
    // retry asks for the same page and no posts are skipped.
    EXPECT_EQ(home->vm()->pageNo(), 2);
    EXPECT_TRUE(home->vm()->hasMore());
    EXPECT_FALSE(home->vm()->isLoading());
}

TEST_F(CircleHomePosts, TheSortTabsReloadAndEmptyTheListEvenOnTheChosenOne)
{
    signInAs(kViewer);
    seedPosts(3);
    openHome(listed());
    settle();
    // The second 1 clicks the tab that is already chosen, which must reload just like a change of
    // tab; the 0 then goes back to the first sort.
    for (int tab : {1, 1, 0}) {
        SCOPED_TRACE(tab);
        const int sent = requestsTo(kPostsPath);
        dev().holdPath(kPostsPath);
        QTest::mouseClick(home->sortTabs()[tab], Qt::LeftButton);
        EXPECT_EQ(home->vm()->size(), 0) << "emptied at once";
        EXPECT_EQ(home->vm()->searchType(), tab);
        EXPECT_TRUE(home->sortTabs()[tab]->font().bold());
        EXPECT_TRUE(home->sortTabs()[tab]->font().underline());
        EXPECT_FALSE(home->sortTabs()[tab == 0 ? 1 : 0]->font().bold());
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        EXPECT_EQ(requestsTo(kPostsPath), sent + 1);
        // The index of a tab is also the searchType it sends, as text.
        EXPECT_EQ(lastParams(kPostsPath)["searchType"], std::to_string(tab));
        dev().unholdPath(kPostsPath);
        dev().releaseHeld(kPostsPath);
        settle();
        EXPECT_EQ(home->vm()->size(), 3);
    }
}

TEST_F(CircleHomePosts, APageAskedBeforeASortChangeIsDroppedWhenItComes)
{
    signInAs(kViewer);
    seedPosts(3);
    dev().holdPath(kPostsPath);
    openHome(listed());
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; })) << "the first page, held";
    // Later requests pass from here on, but the one already held stays back until releaseHeld, so
    // the two replies arrive in the opposite order to their requests.
    dev().unholdPath(kPostsPath);
    // Id 50 marks the posts as they stand after the sort change, apart from the ids 1 to 3 seeded
    // before.
    notes().setPosts(kAuthor, {post({{"id", 50}, {"circleId", "12"}})});
    QTest::mouseClick(home->sortTabs()[2], Qt::LeftButton);
    // Waits on the view model's own state, as the first request is still being held at this point.
    ASSERT_TRUE(test_wait::until([&] { return home->vm()->size() == 1 && !home->vm()->isLoading(); }));
    dev().releaseHeld(kPostsPath);
    settle();
    EXPECT_EQ(home->vm()->size(), 1) << "the comprehensive page came after the newest sort's";
    EXPECT_EQ(home->vm()->at(0).id.value_or(0), 50);
    EXPECT_TRUE(home->vm()->hasMore() == false);
}

TEST_F(CircleHomePosts, ARefreshEventReloadsOnlyTheComprehensiveSortKeepingTheList)
{
    signInAs(kViewer);
    seedPosts(3);
    openHome(listed());
    settle();
    QTest::mouseClick(home->sortTabs()[1], Qt::LeftButton);
    settle();
    int sent = requestsTo(kPostsPath);
    app_main::eventBus().fire(RefreshEvent{QStringLiteral("CircleSortHomeRefresh")});
    test_wait::drain();
    settle();
    EXPECT_EQ(requestsTo(kPostsPath), sent) << "under 最热 nothing is sent";

    QTest::mouseClick(home->sortTabs()[0], Qt::LeftButton);
    settle();
    sent = requestsTo(kPostsPath);
    dev().holdPath(kPostsPath);
    app_main::eventBus().fire(RefreshEvent{QStringLiteral("SomethingElse")});
    // Of the two events fired here only this name may cause a reload, which is why the count below
    // rises by exactly one.
    app_main::eventBus().fire(RefreshEvent{QStringLiteral("CircleSortHomeRefresh")});
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(requestsTo(kPostsPath), sent + 1);
    EXPECT_EQ(home->vm()->size(), 3) << "the list stays until the reply";
    EXPECT_EQ(lastParams(kPostsPath)["pageNo"], 1);
    dev().unholdPath(kPostsPath);
    dev().releaseHeld(kPostsPath);
    settle();
}

TEST_F(CircleHomePosts, LikeAndDeleteEventsReachTheListedPosts)
{
    signInAs(kViewer);
    seedPosts(3);
    openHome(listed());
    settle();
    ASSERT_EQ(home->vm()->size(), 3);
    // The likes leave the order alone, so one lookup serves for both of them. The deletion makes
    // this row number stale, and the check after it looks the id up again.
    const int row = home->vm()->rowOfId(2);
    app_main::eventBus().fire(DynamicsLikeEvent{2, 1, 9});
    test_wait::drain();
    EXPECT_EQ(home->vm()->at(row).isLike.value_or(0), 1);
    EXPECT_EQ(home->vm()->at(row).likeTotal, 9);
    app_main::eventBus().fire(DynamicsLikeEvent{2, 0, std::nullopt});
    test_wait::drain();
    EXPECT_EQ(home->vm()->at(row).likeTotal, 0) << "no total reads as 0";
    app_main::eventBus().fire(DynamicsDelEvent{2});
    // No listed post has id 77, so this event must be ignored: the size drops from 3 to 2 and no
    // further.
    app_main::eventBus().fire(DynamicsDelEvent{77});
    test_wait::drain();
    EXPECT_EQ(home->vm()->size(), 2);
    EXPECT_EQ(home->vm()->rowOfId(2), -1);
}

TEST_F(CircleHomePosts, TheRefreshButtonReloadsFromTheTopAndPinnedPostsLead)
{
    signInAs(kViewer);
    QList<Json> posts;
    for (int i = 1; i <= 4; ++i)
        posts << post(
            {{"id", i}, {"circleId", "12"}, {"createTime", "2026-12-0" + std::to_string(i) + " 08:00:00"}});
    // The pinned post is the oldest, which would otherwise come last. With the pin the order
    // starts 1, 4.
    posts[0]["isTop"] = 1;
    notes().setPosts(kAuthor, posts);
    openHome(listed(), CircleSortHome::Origin::service);
    // The window is kept small so that the four posts overflow it and the list can be scrolled
    // away from the top.
    window->resize(400, 500);
    settle();
    ASSERT_EQ(home->vm()->size(), 4);
    EXPECT_EQ(home->vm()->at(0).id.value_or(0), 1) << "pinned first";
    EXPECT_EQ(home->vm()->at(1).id.value_or(0), 4);
    home->list()->verticalScrollBar()->setValue(home->list()->verticalScrollBar()->maximum());
    test_wait::drain();
    EXPECT_GT(home->appBarOpacity(), 0.0);
    const int sent = requestsTo(kPostsPath);
    QTest::mouseClick(home->refreshButton(), Qt::LeftButton);
    EXPECT_EQ(home->vm()->size(), 0);
    settle();
    EXPECT_EQ(requestsTo(kPostsPath), sent + 1);
    ASSERT_TRUE(test_wait::until([&] { return home->list()->verticalScrollBar()->value() == 0; }));
    EXPECT_EQ(home->vm()->size(), 4);
}

TEST_F(CircleHomePosts, APullEmptiesTheListAndLoadsTheFirstPageAgain)
{
    signInAs(kViewer);
    seedPosts(25);
    openHome(listed());
    settle();
    // Loading the second page first brings the list to its end with 25 rows. The pull then has
    // something to undo: it must ask for page 1 again, come back with 20 rows and allow further
    // loading.
    ASSERT_TRUE(home->vm()->getAttentionNotesList());
    settle();
    ASSERT_EQ(home->vm()->size(), 25);
    dev().holdPath(kPostsPath);
    ASSERT_TRUE(home->list()->startRefresh());
    EXPECT_EQ(home->vm()->size(), 0) << "emptied at once";
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    EXPECT_EQ(lastParams(kPostsPath)["pageNo"], 1);
    dev().unholdPath(kPostsPath);
    dev().releaseHeld(kPostsPath);
    settle();
    EXPECT_EQ(home->vm()->size(), 20);
    EXPECT_TRUE(home->vm()->hasMore());
}

TEST(CircleHomeAppBar, OpacityFollowsTheScrollOffset)
{
    // The opacity is the offset divided by 100 up to 80, so 50 gives 0.5 and 80 gives 0.8. From 81
    // on it jumps to 1, and a negative offset, as in an overscroll, gives 0.
    const std::pair<int, double> cases[] = {{-20, 0}, {0, 0}, {50, 0.5}, {80, 0.8}, {81, 1}, {500, 1}};
    for (const auto &[offset, opacity] : cases)
        EXPECT_DOUBLE_EQ(CircleSortHome::opacityForOffset(offset), opacity) << offset;
}

} // namespace circle_home_posts_test
