#include <QLabel>
#include <QPushButton>
#include <QTabBar>

#include <gtest/gtest.h>

#include "app/dynamics/api_dynamics.h"
#include "app/dynamics/grid/post_grid_model.h"
#include "app/dynamics/utils/other_dynamics_people_info_router.h"
#include "app/dynamics/views/other_dynamics_people_info.h"
#include "app/dynamics/vm/other_dynamic_people_info_vm.h"
#include "app/dynamics/widgets/post_grid_view.h"
#include "app/event/dynamics_follow_event.h"
#include "devservice/group_endpoints.h"
#include "tests/dynamics/note_details_fixture.h"

namespace people_info_test {

using namespace note_details_support;

inline const QString kCountersPath = QStringLiteral("io-note/api/post/getUserInfo");
inline const QString kPostsPath = QStringLiteral("io-note/api/post/getMyList");
inline const QString kCollectsPath = QStringLiteral("io-note/api/post/collcet/List");
inline const QString kFollowPath = QStringLiteral("io-note/api/post/subscribe");
inline const QString kFanGroupsPath = QStringLiteral("io-im/api/zkim/group/category/queryFunsGroupsByUserId");

// The person page over the devservice: the reader is signed in, the author has published one post.
class PeopleInfo : public NoteDetails {
protected:
    void SetUp() override
    {
        NoteDetails::SetUp();
        for (const auto &[uid, name] : {std::pair{kAuthor, "Ann"}, std::pair{kReader, "Bo"}}) {
            dev().setUserRecord(uid, Json{{"user_uid", uid.toStdString()},
                                          {"nickname", name},
                                          {"accountNumber", "acc" + uid.toStdString()},
                                          {"user_sex", "1"},
                                          {"age", 30}});
        }
    }

    // The page the router opens for `uid`, once its first loads are over (the fan groups come last).
    OtherDynamicsPeopleInfo *openPerson(const QString &uid)
    {
        dev().clearRequests();
        run(OtherDynamicsPeopleInfoRouter::goToInfo(m_nav->topWidget(), uid));
        auto *person = qobject_cast<OtherDynamicsPeopleInfo *>(m_nav->topWidget());
        EXPECT_NE(person, nullptr);
        if (person)
            EXPECT_TRUE(test_wait::until([&] { return !dev().requestsFor(kFanGroupsPath).empty(); }));
        return person;
    }
    std::string lastParam(const QString &path, const char *key) const
    {
        const auto request = dev().lastRequest(path);
        return request ? request->params().value(key, Json()).dump() : std::string("none");
    }
};

// Another user's page: the header reads the person's record, the posts fill the grid, and the follow
// switch and the chat shortcut are there. Following flips the switch once per answer, tells the app, and
// leaves the fans count alone until the next counters load.
TEST_F(PeopleInfo, AnotherUsersPageShowsThePersonPostsAndFollows)
{
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_TRUE(page->vm()->person().has_value(), 5000);
    EXPECT_EQ(page->nameLabel()->text(), QStringLiteral("Ann"));
    EXPECT_EQ(page->accountLabel()->text(), QStringLiteral("账号: acc1001"));
    EXPECT_EQ(page->signLabel()->text(), QStringLiteral("暂无简介"));
    EXPECT_EQ(page->sexLabel()->text(), QStringLiteral("♂ 30岁"));
    EXPECT_EQ(page->postsGrid()->gridModel()->rowCount(), 1);
    EXPECT_EQ(lastParam(kPostsPath, "userId"), "\"" + kAuthor.toStdString() + "\"");
    EXPECT_FALSE(page->followButton()->isHidden());
    EXPECT_FALSE(page->chatButton()->isHidden());
    EXPECT_EQ(page->followButton()->text(), QStringLiteral("关注"));

    EventLog<DynamicsFollowEvent> follows;
    const auto fans = page->counters().funsCount;
    page->followButton()->click();
    WAIT_TRUE(page->counters().isSub == 1, 5000);
    WAIT_EQ(follows.events.size(), 1u, 5000);
    EXPECT_EQ(page->followButton()->text(), QStringLiteral("已关注"));
    EXPECT_EQ(page->counters().funsCount, fans);
    EXPECT_TRUE(notes().follows(kReader, kAuthor));

    page->followButton()->click();
    WAIT_TRUE(page->counters().isSub == 0, 5000);
    WAIT_EQ(follows.events.size(), 2u, 5000);
    EXPECT_FALSE(notes().follows(kReader, kAuthor));
    m_nav->removeRoute(page);
}

// The own page has neither the follow switch nor the chat shortcut.
TEST_F(PeopleInfo, TheOwnPageHasNoFollowNorChat)
{
    signInAs(kAuthor);
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    WAIT_TRUE(page->vm()->person().has_value(), 5000);
    EXPECT_TRUE(page->vm()->isOwn());
    EXPECT_TRUE(page->followButton()->isHidden());
    EXPECT_TRUE(page->chatButton()->isHidden());
    m_nav->removeRoute(page);
}

// When the person's record cannot be had, the page still works for the id it was opened with: the posts,
// the fan groups and a follow all name it.
TEST_F(PeopleInfo, ARefusedPersonLeavesThePagesIdForEveryRequest)
{
    const QString unknown = QStringLiteral("7777");
    dev().clearRequests();
    auto *page = new OtherDynamicsPeopleInfo(unknown, DynamicsUserHomeInfo{});
    m_nav->pushPage(page, Navigator::Transition::none);
    WAIT_TRUE(!dev().requestsFor(kFanGroupsPath).empty(), 5000);
    EXPECT_FALSE(page->vm()->person().has_value());
    EXPECT_EQ(lastParam(kPostsPath, "userId"), "\"7777\"");
    EXPECT_EQ(lastParam(kFanGroupsPath, "userId"), "\"7777\"");
    EXPECT_FALSE(page->followButton()->isHidden());
    page->followButton()->click();
    WAIT_TRUE(!dev().requestsFor(kFollowPath).empty(), 5000);
    EXPECT_EQ(lastParam(kFollowPath, "targetUserId"), "\"7777\"");
    m_nav->removeRoute(page);
}

// The collects are asked for once, on the first visit to their tab; leaving and coming back asks nothing.
TEST_F(PeopleInfo, CollectsLoadOnTheFirstVisitOnly)
{
    OtherDynamicsPeopleInfo *page = openPerson(kAuthor);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(dev().requestsFor(kCollectsPath).empty());
    page->tabBar()->setCurrentIndex(2);
    WAIT_TRUE(!page->vm()->collectsHaveMore(), 5000);
    EXPECT_EQ(dev().requestsFor(kCollectsPath).size(), 1u);
    EXPECT_EQ(lastParam(kCollectsPath, "userId"), "\"" + kAuthor.toStdString() + "\"");
    page->tabBar()->setCurrentIndex(0);
    page->tabBar()->setCurrentIndex(2);
    test_wait::drain();
    EXPECT_EQ(dev().requestsFor(kCollectsPath).size(), 1u);
    m_nav->removeRoute(page);
}

// The service's person lists: a user's collects page by page (as the caller sees them, nobody else's), and
// the groups the user owns (not those they only belong to).
TEST_F(PeopleInfo, TheServiceListsAPersonsCollectsAndTheGroupsTheyOwn)
{
    QList<Json> posts;
    for (int i = 0; i < 12; ++i)
        posts << Json{{"content", "帖" + std::to_string(i)}, {"title", "t"}};
    notes().setPosts(kAuthor, posts);
    ApiDynamics &api = ApiDynamics::instance();
    signInAs(kThird);
    for (const Json &post : notes().posts(kAuthor))
        ASSERT_TRUE(run(api.dynamicsCollect(post.at("id"))).isSuccess());
    signInAs(kReader);
    ASSERT_TRUE(run(api.dynamicsCollect(notes().posts(kAuthor).first().at("id"))).isSuccess());

    struct Case {
        QString user;
        int page;
        std::size_t rows;
    };
    for (const Case &c : {Case{kThird, 1, 10}, Case{kThird, 2, 2}, Case{kThird, 3, 0}, Case{kReader, 1, 1},
                          Case{kAuthor, 1, 0}}) {
        SCOPED_TRACE(c.user.toStdString() + " page " + std::to_string(c.page));
        const BaseResponse reply = run(api.getCollectList(c.page, c.user));
        ASSERT_TRUE(reply.isSuccess());
        const Json &lists = reply.data.at("lists");
        ASSERT_EQ(lists.size(), c.rows);
        if (c.rows > 0) {
            // In the order published; isCollect is the caller's (the reader collected the first only).
            const auto firstIndex = std::size_t((c.page - 1) * 10);
            EXPECT_EQ(lists[0].value("content", Json()), Json("帖" + std::to_string(firstIndex)));
            EXPECT_EQ(lists[0].value("isCollect", Json()), Json(firstIndex == 0 ? 1 : 0));
        }
    }
    EXPECT_EQ(run(api.getCollectList(1, kThird, QStringLiteral("帖11"))).data.at("lists").size(), 1u);

    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(QStringLiteral("g1"), Json{{"g_name", "读书会"}, {"g_owner_user_uid", kAuthor}});
    groups.addGroup(QStringLiteral("g2"), Json{{"g_name", "跑步"}, {"g_owner_user_uid", kThird}});
    groups.addGroup(QStringLiteral("g3"), Json{{"g_name", "摄影"}, {"g_owner_user_uid", kAuthor}});
    groups.addMember(QStringLiteral("g1"), kAuthor, QStringLiteral("Ann"));
    groups.addMember(QStringLiteral("g2"), kThird, QStringLiteral("Cy"));
    groups.addMember(QStringLiteral("g2"), kAuthor, QStringLiteral("Ann"));
    groups.addMember(QStringLiteral("g3"), kAuthor, QStringLiteral("Ann"));
    const BaseResponse owned = run(api.getFansGroupList(kAuthor));
    ASSERT_TRUE(owned.isSuccess());
    ASSERT_EQ(owned.data.size(), 2u);
    EXPECT_EQ(owned.data[0].value("g_id", Json()), Json("g1"));
    EXPECT_EQ(owned.data[1].value("g_name", Json()), Json("摄影"));
    EXPECT_EQ(run(api.getFansGroupList(kReader)).data.size(), 0u);
}

} // namespace people_info_test
