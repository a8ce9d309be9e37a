/*
 * Drives CircleVm against a test service and checks both the requests it sends and the list it
 * then holds. Tests that look at the list first queue replies for the feed path, then start a load
 * with refresh, loadMore or reload and wait for it before reading the model. Replies are built
 * from bare post ids, so the expected sizes and positions follow from the numbers in each test.
 * Post and circle events go through the shared event bus, which reaches every live vm that
 * listens.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "app/app_init_config.h"
#include "app/event/circle_follow_event.h"
#include "app/event/dynamics_all_event.h"
#include "app/event/dynamics_del_event.h"
#include "app/event/dynamics_like_event.h"
#include "app/event/event_bus.h"
#include "app/http/http_request.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/views/uzone/vm/circle_vm.h"
#include "devservice/account_endpoints.h"
#include "devservice/message_endpoints.h"
#include "tests/circle_feed/circle_feed_fixture.h"
#include "tests/support/http_test_support.h"
#include "tests/support/wait_until.h"

namespace circle_vm_test {

const QString kFeed = QStringLiteral("io-note/api/post/getPageList");
const QString kFeedSignedOut = QStringLiteral("io-note/api/post/noLogin/getPageList");

Json postJson(std::int64_t id)
{
    // No like state or like total is given, so a later check on those values sees either the vm's
    // default or what an event set.
    return Json{{"id", id}, {"type", 0}, {"content", "p"}, {"collectTotal", 0}, {"userId", "a1"}};
}

// A page of the posts `first`..`last` (repeats allowed through `ids`) with the service's count.
DevService::Reply page(const QList<std::int64_t> &ids, std::int64_t count)
{
    // Starting from an explicit array keeps "lists" an empty array, not null, when there are no
    // ids.
    Json lists = Json::array();
    for (std::int64_t id : ids)
        lists.push_back(postJson(id));
    // The reply says pageNo 1 whichever page was asked for, so paging is checked on the request's
    // parameters instead.
    return DevService::jsonReply(
        Json{{"status", 10000},
             {"msg", ""},
             {"data", Json{{"count", count}, {"pageNo", 1}, {"pageSize", 15}, {"lists", lists}}}});
}

QList<std::int64_t> range(std::int64_t first, std::int64_t last)
{
    QList<std::int64_t> out;
    // Both ends are included: range(14, 28) gives 15 ids, a full page. A last below first gives an
    // empty list.
    for (std::int64_t i = first; i <= last; ++i)
        out << i;
    return out;
}

class CircleVmTest : public circle_feed_fixture::SignedInBase {
protected:
    static void settle(CircleVm &vm)
    {
        // Waiting on the global request list as well as on the vm also covers requests made by
        // other vms. The result of the wait is not checked here, so a timeout shows up in the
        // expectations that follow.
        test_wait::until([&] { return !vm.isLoading() && http_request::_requestingList().isEmpty(); });
        test_wait::drain();
    }

    // Needs at least one earlier request on the path, because last() must not be called on an
    // empty list.
    Json lastParams(const QString &path) { return dev().requestsFor(path).last().params(); }
};

TEST_F(CircleVmTest, EachFeedAsksWithItsOwnParameters)
{
    signIn();
    CircleVm following(1);
    following.setLocation(QStringLiteral("30.1,120.2"));
    following.refresh();
    settle(following);
    Json p = lastParams(kFeed);
    EXPECT_EQ(p["pageNo"], 1);
    EXPECT_EQ(p["pageSize"], 15);
    EXPECT_EQ(p["timeOrd"], "1");
    EXPECT_EQ(p["circleId"], "-1");
    EXPECT_EQ(p["isFollow"], "-1");
    EXPECT_EQ(p["search"], 2);
    EXPECT_EQ(p["postType"], 2);
    EXPECT_EQ(p["location"], "30.1,120.2");
    EXPECT_EQ(p["circleLevel"], "");

    CircleVm discover(2);
    discover.refresh();
    settle(discover);
    // Both feeds use the same path, so the parameters must be read again after each load; p would
    // otherwise still hold the previous feed's request.
    p = lastParams(kFeed);
    EXPECT_EQ(p["isFollow"], "");
    EXPECT_FALSE(p.contains("search"));
    EXPECT_EQ(p["location"], "");

    CircleVm moments(2, QStringLiteral("u9"));
    moments.refresh();
    settle(moments);
    p = lastParams(kFeed);
    EXPECT_EQ(p["userId"], "u9");
    EXPECT_EQ(p["timeOrd"], "1");
    EXPECT_EQ(p["pageSize"], 15);
    // A non-const lookup of an absent key yields null, so this accepts a key sent as null as well
    // as one left out. The discover feed differs: it sends empty strings for isFollow and
    // location.
    for (const char *unset : {"circleId", "isFollow", "location", "circleLevel"})
        EXPECT_TRUE(p[unset].is_null()) << unset;

    // Signing out changes the shared user state, so this case comes after those that need the
    // signed-in path.
    UserInfoVm::instance().logout();
    CircleVm signedOut(2);
    signedOut.refresh();
    settle(signedOut);
    EXPECT_EQ(dev().requestsFor(kFeedSignedOut).size(), 1);
}

TEST_F(CircleVmTest, PagesJoinWithoutRepeatsAndEndByShortPageOrCount)
{
    signIn();
    CircleVm vm(2);
    dev().queueReply(kFeed, page(range(1, 15), 40));
    vm.refresh();
    settle(vm);
    // Ids 14 and 15 are already in the list, so this full page adds 13 posts: 15 + 13 = 28. That
    // is below the count of 40, so more can be asked for.
    dev().queueReply(kFeed, page(range(14, 28), 40));
    vm.loadMore();
    settle(vm);
    EXPECT_EQ(vm.size(), 28);
    EXPECT_TRUE(vm.hasMore());
    EXPECT_EQ(lastParams(kFeed)["pageNo"], 2);

    dev().queueReply(kFeed, page(range(29, 42), 40));
    vm.loadMore();
    settle(vm);
    EXPECT_EQ(vm.size(), 42);
    EXPECT_FALSE(vm.hasMore()) << "14 posts end the feed";

    // After an end a pull starts again at page 1.
    dev().queueReply(kFeed, page(range(1, 15), 15));
    vm.refresh();
    settle(vm);
    EXPECT_EQ(lastParams(kFeed)["pageNo"], 1);
    EXPECT_EQ(vm.size(), 15);
    EXPECT_FALSE(vm.hasMore()) << "the list holds the count";

    // The page is full and its count is 0. If 0 were taken as a real total, the 15 posts held
    // would already exceed it and paging would stop.
    dev().queueReply(kFeed, page(range(1, 15), 0));
    vm.refresh();
    settle(vm);
    EXPECT_TRUE(vm.hasMore()) << "no count never ends the feed by itself";

    // A failed next page keeps the list and its paging.
    MessageEndpoints::of(dev()).refusePath(kFeed);
    vm.loadMore();
    settle(vm);
    EXPECT_EQ(vm.size(), 15);
    EXPECT_TRUE(vm.hasError());
}

TEST_F(CircleVmTest, PostEventsUpdateTheListAndAFollowReloadsWhatTheFeedShows)
{
    signIn();
    CircleVm vm(1);
    // Id 3 comes twice on purpose: the rows are 1, 3, 2, 3, which puts post 2 at index 2 and lets
    // the delete below prove that both copies go.
    dev().queueReply(kFeed, page({1, 3, 2, 3}, 4));
    vm.refresh();
    settle(vm);
    ASSERT_EQ(vm.size(), 4) << "repeats within a page stay";

    QSignalSpy changed(&vm, &QAbstractItemModel::dataChanged);
    app_main::eventBus().fire(DynamicsLikeEvent{99, 1, 5});
    app_main::eventBus().fire(
        DynamicsAllEvent{std::make_shared<Json>(Json{{"id", 98}, {"commentTotal", 4}, {"collectTotal", 0}})});
    test_wait::drain();
    EXPECT_EQ(changed.count(), 0) << "events for absent posts repaint nothing";

    // The event carries no total, so the like flag turns to 1 while likeTotal stays at 0.
    app_main::eventBus().fire(DynamicsLikeEvent{2, 1, std::nullopt});
    app_main::eventBus().fire(
        DynamicsAllEvent{std::make_shared<Json>(Json{{"id", 1}, {"commentTotal", 7}, {"collectTotal", 0}})});
    test_wait::drain();
    EXPECT_EQ(vm.at(2).isLike.value_or(0), 1);
    EXPECT_EQ(vm.at(2).likeTotal, 0);
    EXPECT_EQ(vm.at(0).commentTotal.value_or(0), 7);

    // Removing both rows of id 3 takes the list from four to two, and post 2 moves from index 2 to
    // index 1.
    app_main::eventBus().fire(DynamicsDelEvent{3});
    test_wait::drain();
    ASSERT_EQ(vm.size(), 2);
    EXPECT_EQ(vm.at(0).id.value_or(0), 1);
    EXPECT_EQ(vm.at(1).id.value_or(0), 2);

    // Earlier loads have already used these paths, so the checks compare with counts taken just
    // before the event.
    const int feedAsks = int(dev().requestsFor(kFeed).size());
    const int stripAsks = int(dev().requestsFor(QStringLiteral("io-note/api/circle/subscribe/list")).size());
    app_main::eventBus().fire(CircleFollowEvent{12});
    // Draining first gives the event a chance to start the reload; settle would return at once if
    // nothing were loading yet.
    test_wait::drain();
    settle(vm);
    EXPECT_EQ(dev().requestsFor(kFeed).size(), feedAsks + 1);
    EXPECT_GT(int(dev().requestsFor(QStringLiteral("io-note/api/circle/subscribe/list")).size()), stripAsks);

    CircleVm discover(2);
    // The following vm is still alive and hears the event too. Its reload accounts for the one
    // extra feed request; a second would mean that discover had reloaded as well.
    const int discoverFeed = int(dev().requestsFor(kFeed).size());
    app_main::eventBus().fire(CircleFollowEvent{12});
    test_wait::until(
        [&] { return !dev().requestsFor(QStringLiteral("io-note/api/circle/index")).isEmpty(); });
    settle(vm);
    EXPECT_EQ(int(dev().requestsFor(kFeed).size()), discoverFeed + 1) << "only the following feed reloads";
}

TEST_F(CircleVmTest, APageAskedBeforeAReloadIsDropped)
{
    signIn();
    CircleVm vm(2);
    dev().holdPath(kFeed);
    dev().queueReply(kFeed, page(range(100, 114), 40));
    vm.refresh();
    // The first request must have arrived before the hold is lifted, so that it is the one held
    // back and the reload's request is answered freely.
    ASSERT_TRUE(test_wait::until([&] { return dev().requestsFor(kFeed).size() == 1; }));
    dev().unholdPath(kFeed);
    dev().queueReply(kFeed, page(range(1, 15), 40));
    vm.reload();
    // settle can't be used here: it also waits for the request list to empty, and the held request
    // is still in it.
    ASSERT_TRUE(test_wait::until([&] { return !vm.isLoading(); }));
    ASSERT_EQ(vm.size(), 15);
    dev().releaseHeld();
    ASSERT_TRUE(test_wait::until([] { return http_request::_requestingList().isEmpty(); }));
    test_wait::drain();
    ASSERT_EQ(vm.size(), 15);
    // Had the late page been taken, the list would start at id 100 or have grown past 15.
    EXPECT_EQ(vm.at(0).id.value_or(0), 1);
}

} // namespace circle_vm_test
