// Two new users, each in a client of their own: A opens B's dynamics page from the group card of B's post
// and follows B; B finds A among their fans and follows back; A's page of B and A's own fans list then
// show it.
#include <gtest/gtest.h>

#include "devservice/group_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace people_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

// The rows of a follow list answer as (userId, button) pairs.
std::vector<std::pair<QString, QString>> rowsOf(const Json &list)
{
    std::vector<std::pair<QString, QString>> rows;
    for (const Json &row : list.value("rows", Json::array()))
        rows.emplace_back(q(row.value("userId", Json())), q(row.value("button", Json())));
    return rows;
}

TEST_F(TwoClientTest, AFollowShowsInTheFansListAndAFollowBackReachesTheFollower)
{
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    for (const auto &[uid, name] : {std::pair{"ua", "Ann"}, std::pair{"ub", "Bo"}}) {
        const QString gid = QStringLiteral("g") + QLatin1String(uid);
        groups.addGroup(gid, Json{{"g_name", std::string(name) + "的粉丝群"},
                                  {"g_owner_user_uid", uid},
                                  {"g_owner_name", name}});
        groups.addMember(gid, QLatin1String(uid), QLatin1String(name));
        notes.setPosts(QLatin1String(uid), {Json{{"type", 1},
                                                 {"title", std::string(name) + "的动态"},
                                                 {"content", "周末去爬山"},
                                                 {"groupId", gid.toStdString()},
                                                 {"groupName", std::string(name) + "的粉丝群"},
                                                 {"createTime", "2026-12-10 08:00:00"}}});
    }
    const std::int64_t annPost = json_util::integer(notes.posts(QStringLiteral("ua"))[0], "id");
    const std::int64_t boPost = json_util::integer(notes.posts(QStringLiteral("ub"))[0], "id");

    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000301"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000302"}});

    // A opens B's page from the group card of B's post and follows.
    ASSERT_TRUE(a.command(Json{{"cmd", "openPost"}, {"post", boPost}}));
    std::optional<Json> page = a.command(Json{{"cmd", "peopleFromGroupCard"}});
    ASSERT_TRUE(page) << "A: B's page did not open";
    EXPECT_EQ(q(page->value("userId", Json())), QStringLiteral("ub"));
    EXPECT_EQ(q(page->value("name", Json())), QStringLiteral("Bo"));
    EXPECT_TRUE(page->value("followShown", false));
    EXPECT_EQ(q(page->value("follow", Json())), QStringLiteral("关注"));
    page = a.command(Json{{"cmd", "peopleFollowSwitch"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(q(page->value("follow", Json())), QStringLiteral("已关注"));
    EXPECT_TRUE(notes.follows(QStringLiteral("ua"), QStringLiteral("ub")));

    // B opens their own page the same way: no switch; their fans list shows A, not followed back yet.
    ASSERT_TRUE(b.command(Json{{"cmd", "openPost"}, {"post", boPost}}));
    page = b.command(Json{{"cmd", "peopleFromGroupCard"}});
    ASSERT_TRUE(page) << "B: the own page did not open";
    EXPECT_FALSE(page->value("followShown", true));
    EXPECT_EQ(q(page->value("fans", Json())), QStringLiteral("1\n粉丝"));
    std::optional<Json> fans = b.command(Json{{"cmd", "peopleCounter"}, {"counter", "fans"}});
    ASSERT_TRUE(fans) << "B: the fans list did not show";
    EXPECT_EQ(fans->value("tab", -1), 1);
    EXPECT_EQ(rowsOf(*fans),
              (std::vector<std::pair<QString, QString>>{{QStringLiteral("ua"), QStringLiteral("关注")}}));
    fans = b.command(Json{{"cmd", "followListButton"}, {"row", 0}});
    ASSERT_TRUE(fans) << "B: the follow back did not take";
    EXPECT_EQ(rowsOf(*fans),
              (std::vector<std::pair<QString, QString>>{{QStringLiteral("ua"), QStringLiteral("已关注")}}));
    EXPECT_TRUE(notes.follows(QStringLiteral("ub"), QStringLiteral("ua")));

    // A's page of B after a refresh: still followed, B's fans counted; A's own fans list shows B, followed.
    page = a.command(Json{{"cmd", "peopleRefresh"}});
    ASSERT_TRUE(page);
    EXPECT_EQ(q(page->value("follow", Json())), QStringLiteral("已关注"));
    EXPECT_EQ(q(page->value("fans", Json())), QStringLiteral("1\n粉丝"));
    ASSERT_TRUE(a.command(Json{{"cmd", "openPost"}, {"post", annPost}}));
    page = a.command(Json{{"cmd", "peopleFromGroupCard"}});
    ASSERT_TRUE(page) << "A: the own page did not open";
    EXPECT_EQ(q(page->value("userId", Json())), QStringLiteral("ua"));
    fans = a.command(Json{{"cmd", "peopleCounter"}, {"counter", "fans"}});
    ASSERT_TRUE(fans) << "A: the fans list did not show";
    EXPECT_EQ(rowsOf(*fans),
              (std::vector<std::pair<QString, QString>>{{QStringLiteral("ub"), QStringLiteral("已关注")}}));
}

} // namespace people_two_client_test
