// Two new users and a circle: A leads it and takes B's post out of it on the post management page; B's home
// of the circle no longer lists the post after a pull, and B, a plain member, is refused the management
// routes.
#include <gtest/gtest.h>

#include "devservice/circle_endpoints.h"
#include "devservice/notes_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace circle_admin_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

TEST_F(TwoClientTest, ALeaderRemovesAMembersPostAndTheMemberIsRefusedTheManagement)
{
    CircleEndpoints::of(dev()).setCircles({Json{
        {"id", 12}, {"name", "摄影"}, {"circleMasterId", "ua"}, {"circleName", "Ann"}, {"subscribes", 0}}});
    NotesEndpoints &notes = NotesEndpoints::of(dev());
    notes.setPosts(QStringLiteral("ub"), {Json{{"type", 0},
                                               {"title", "夜景"},
                                               {"content", "圈子里的夜景"},
                                               {"circleId", "12"},
                                               {"circleName", "摄影"},
                                               {"createTime", "2026-12-10 08:00:00"}},
                                          Json{{"type", 0},
                                               {"content", "另一条"},
                                               {"circleId", "12"},
                                               {"circleName", "摄影"},
                                               {"createTime", "2026-12-09 08:00:00"}}});
    const QList<Json> posts = notes.posts(QStringLiteral("ub"));
    ASSERT_EQ(posts.size(), 2);
    const std::int64_t night = json_util::integer(posts[0], "id");
    const std::int64_t other = json_util::integer(posts[1], "id");
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000501"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000502"}});

    // B's home of the circle lists both posts.
    std::optional<Json> bHome = b.command(Json{{"cmd", "openCircleHome"}, {"circle", 12}, {"name", "摄影"}});
    ASSERT_TRUE(bHome) << "no answer";
    EXPECT_FALSE(bHome->value("manage", true)) << "B has no management entry";
    std::optional<Json> bIds = b.command(Json{{"cmd", "circleHomePostIds"}});
    ASSERT_TRUE(bIds) << "no answer";
    EXPECT_EQ((*bIds)["ids"], (Json{night, other})) << bIds->dump();

    // A reaches the post management from the circle's home and removes B's post.
    std::optional<Json> managed =
        a.command(Json{{"cmd", "openCircleAdminPosts"}, {"circle", 12}, {"name", "摄影"}});
    ASSERT_TRUE(managed) << "no answer";
    EXPECT_EQ((*managed)["ids"], (Json{night, other})) << managed->dump();
    EXPECT_EQ((*managed)["pills"], (Json{"置顶", "删除"})) << managed->dump();
    managed = a.command(Json{{"cmd", "circleAdminPostPill"}, {"post", night}, {"pill", "remove"}});
    ASSERT_TRUE(managed) << "no answer";
    EXPECT_EQ((*managed)["ids"], (Json{other})) << managed->dump();

    // B pulls the home: the post is gone from the circle.
    bIds = b.command(Json{{"cmd", "circleHomePostIds"}});
    ASSERT_TRUE(bIds) << "no answer";
    EXPECT_EQ((*bIds)["ids"], (Json{other})) << bIds->dump();

    // B calls the management routes anyway: the service refuses them and B sees its message.
    b.command(Json{{"cmd", "back"}});
    const std::optional<Json> refused =
        b.command(Json{{"cmd", "openCircleAdminPostsDirectly"}, {"circle", 12}});
    ASSERT_TRUE(refused) << "no answer";
    EXPECT_EQ((*refused)["ids"], Json::array()) << refused->dump();
    EXPECT_EQ(q((*refused)["toast"]), QStringLiteral("没有管理权限")) << refused->dump();
}

} // namespace circle_admin_two_client_test
