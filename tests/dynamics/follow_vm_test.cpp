#include <gtest/gtest.h>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/vm/follow_vm.h"
#include "app/event/refresh_the_page_event.h"
#include "tests/dynamics/note_details_fixture.h"

namespace follow_vm_test {

using namespace note_details_support;

inline const QString kFansPath = QStringLiteral("io-note/api/post/getFollowerPageList");
inline const QString kFollowsPath = QStringLiteral("io-note/api/post/getMySubscribePageList");

// The follow lists over the devservice; the reader is signed in.
class FollowLists : public NoteDetails {
protected:
    // The signed-in user follows `count` made-up users.
    void followMany(int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_TRUE(
                run(ApiDynamics::instance().userFollow(QStringLiteral("u%1").arg(i, 2, 10, QLatin1Char('0'))))
                    .isSuccess());
    }
    int asked(const QString &path) const { return int(dev().requestsFor(path).size()); }
    Json lastParams(const QString &path) const
    {
        const auto request = dev().lastRequest(path);
        return request ? request->params() : Json();
    }
};

// Opening on the fans asks for the fans' first page only; switching asks for the follows' first page.
TEST_F(FollowLists, EachTabAsksForItsOwnFirstPage)
{
    signInAs(kAuthor);
    ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kReader)).isSuccess());
    signInAs(kReader);
    dev().clearRequests();
    FollowVm vm(FollowVm::fans, kReader);
    run(vm.onRefresh(true));
    EXPECT_EQ(asked(kFansPath), 1);
    EXPECT_EQ(asked(kFollowsPath), 0);
    EXPECT_EQ(lastParams(kFansPath).value("pageNo", 0), 1);
    EXPECT_EQ(lastParams(kFansPath).value("userId", ""), kReader.toStdString());
    ASSERT_EQ(vm.list(FollowVm::fans).size(), 1);
    EXPECT_EQ(vm.list(FollowVm::fans)[0].userId, kAuthor);
    EXPECT_EQ(vm.list(FollowVm::fans)[0].isSub, QStringLiteral("0"));

    vm.setType(FollowVm::follows);
    run(vm.onRefresh(false));
    EXPECT_EQ(asked(kFollowsPath), 1);
    EXPECT_EQ(lastParams(kFollowsPath).value("pageNo", 0), 1);
    EXPECT_TRUE(vm.list(FollowVm::follows).isEmpty());
}

// Paging ends on a short page and on an empty one; a page that ended asks nothing more.
TEST_F(FollowLists, PagingEndsOnAShortOrEmptyPage)
{
    struct Case {
        int follows;
        int requestsToEnd; // requests until no more are asked for
    };
    for (const Case c : {Case{7, 1}, Case{10, 2}, Case{13, 2}}) {
        SCOPED_TRACE(c.follows);
        signInAs(kThird);
        followMany(c.follows);
        dev().clearRequests();
        FollowVm vm(FollowVm::follows, kThird);
        run(vm.onRefresh(true));
        while (vm.hasMore(FollowVm::follows) && asked(kFollowsPath) < 5)
            run(vm.onRefresh(false));
        EXPECT_EQ(asked(kFollowsPath), c.requestsToEnd);
        EXPECT_EQ(vm.list(FollowVm::follows).size(), c.follows);
        run(vm.onRefresh(false));
        EXPECT_EQ(asked(kFollowsPath), c.requestsToEnd);
        // Undo the follows for the next case.
        followMany(c.follows);
    }
}

// A toggle flips the rows of the selected list only and tells the app; two pages of different people
// each keep their own lists.
TEST_F(FollowLists, AToggleFlipsTheSelectedListAndPagesStayApart)
{
    signInAs(kAuthor);
    ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kReader)).isSuccess());
    signInAs(kReader);
    ASSERT_TRUE(run(ApiDynamics::instance().userFollow(kAuthor)).isSuccess());

    FollowVm mine(FollowVm::follows, kReader);
    run(mine.onRefresh(true));
    mine.setType(FollowVm::fans);
    run(mine.onRefresh(false));
    FollowVm authors(FollowVm::follows, kAuthor);
    run(authors.onRefresh(true));

    ASSERT_EQ(mine.list(FollowVm::follows).size(), 1);
    ASSERT_EQ(mine.list(FollowVm::fans).size(), 1);
    EXPECT_EQ(mine.list(FollowVm::fans)[0].isSub, QStringLiteral("1"));
    ASSERT_EQ(authors.list(FollowVm::follows).size(), 1);
    EXPECT_EQ(authors.list(FollowVm::follows)[0].userId, kReader);

    EventLog<RefreshThePageEvent> refreshed;
    mine.setType(FollowVm::follows);
    EXPECT_TRUE(run(mine.subscribeUser(kAuthor)));
    EXPECT_EQ(mine.list(FollowVm::follows)[0].isSub, QStringLiteral("0"));
    EXPECT_EQ(mine.list(FollowVm::fans)[0].isSub, QStringLiteral("1"));
    WAIT_EQ(refreshed.events.size(), 1u, 5000);
    EXPECT_EQ(authors.list(FollowVm::follows)[0].userId, kReader);

    // A refused toggle (oneself) changes nothing.
    EXPECT_FALSE(run(mine.subscribeUser(kReader)));
    EXPECT_EQ(mine.list(FollowVm::follows)[0].isSub, QStringLiteral("0"));
}

// A refresh while a page is still out starts over at once; the late page of the old lists is dropped, so
// no row stands twice. A tab taken for the first time starts its list; one with rows asks nothing.
TEST_F(FollowLists, ARefreshDropsAPageStillOutAndATabWithRowsAsksNothing)
{
    signInAs(kThird);
    followMany(3);
    dev().clearRequests();
    FollowVm vm(FollowVm::follows, kThird);
    DevService::Reply held = DevService::plainReply(
        200, Json{{"lists", Json::array({Json{{"userId", "old"}, {"nickname", "旧"}, {"isSub", "1"}}})}});
    held.hold = true;
    dev().queueReply(kFollowsPath, held);
    const auto first = started(vm.onRefresh(true));
    WAIT_EQ(dev().heldCount(), 1, 5000);
    run(vm.onRefresh(true));
    ASSERT_EQ(vm.list(FollowVm::follows).size(), 3);
    dev().releaseHeld();
    WAIT_TRUE(*first, 5000);
    test_wait::drain();
    ASSERT_EQ(vm.list(FollowVm::follows).size(), 3);
    EXPECT_EQ(vm.list(FollowVm::follows).first().userId, QStringLiteral("u00"));
    EXPECT_EQ(vm.page(FollowVm::follows), 2);

    run(vm.onTap(FollowVm::fans));
    EXPECT_EQ(vm.type(), FollowVm::fans);
    EXPECT_EQ(asked(kFansPath), 1);
    run(vm.onTap(FollowVm::follows));
    EXPECT_EQ(asked(kFollowsPath), 2);
    followMany(3);
}

} // namespace follow_vm_test
