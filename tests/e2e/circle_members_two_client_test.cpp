// Two new users and a circle: A leads it and owns two groups, one open and one under approval, and links
// both; B follows the circle and joins from its linked groups; A makes B a sub-leader, which B's home and
// hub then show, and bans B, which A's members page shows.
#include <gtest/gtest.h>

#include "devservice/circle_endpoints.h"
#include "devservice/group_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace circle_members_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

const QString kLeader = QStringLiteral("7701");
const QString kMember = QStringLiteral("7702");

// The service-made join events (typeu 45 from "0", type 92) that reached a user's connections.
int joinEventsTo(ImService &im, const QString &uid, const QString &gid)
{
    int n = 0;
    for (const ImService::RecordedFrame &f : im.sentData()) {
        if (!f.frame || f.frame->typeu != GroupEndpoints::kChatFrame || f.frame->from != QLatin1String("0") ||
            im.sessionOf(f.connection) != two_client::session(uid))
            continue;
        const Json body = json_util::parse(f.frame->dataContent.value_or(QString())).value_or(Json::object());
        if (body.value("ty", Json()) == Json(GroupEndpoints::kJoinEvent) && q(body.value("t", Json())) == gid)
            ++n;
    }
    return n;
}

Json groupRow(const Json &state, const char *gid)
{
    for (const Json &g : state.value("groups", Json::array())) {
        if (g.value("id", Json()) == Json(gid))
            return g;
    }
    return Json::object();
}

TEST_F(TwoClientTest, ALeaderLinksGroupsAppointsAndBansAndTheMemberJoinsFromTheCircle)
{
    CircleEndpoints::of(dev()).setCircles(
        {Json{{"id", 12}, {"name", "摄影"}, {"circleMasterId", kLeader.toStdString()}, {"subscribes", 0}}});
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup("g-open", Json{{"g_name", "外拍群"}, {"g_owner_user_uid", kLeader.toStdString()}});
    groups.addMember("g-open", kLeader, QStringLiteral("Ann"));
    groups.addGroup("g-check", Json{{"g_name", "审核群"},
                                    {"g_owner_user_uid", kLeader.toStdString()},
                                    {"groupingVerification", "1"}});
    groups.addMember("g-check", kLeader, QStringLiteral("Ann"));
    E2eClient &a = client(kLeader, QStringLiteral("Ann"), {}, Json{{"phone", "13800000501"}});
    E2eClient &b = client(kMember, QStringLiteral("Bo"), {}, Json{{"phone", "13800000502"}});

    // A links both groups from the management side.
    std::optional<Json> linked =
        a.command(Json{{"cmd", "openCircleGroups"}, {"circle", 12}, {"manage", true}});
    ASSERT_TRUE(linked) << "no answer";
    EXPECT_TRUE(linked->value("empty", false)) << linked->dump();
    linked = a.command(Json{{"cmd", "circleGroupsLink"}, {"groups", {"g-open", "g-check"}}});
    ASSERT_TRUE(linked && linked->value("groups", Json::array()).size() == 2)
        << (linked ? linked->dump() : "");
    EXPECT_EQ(CircleEndpoints::of(dev()).linkedGroups(12), (QStringList{"g-open", "g-check"}));

    // B follows the circle from its home, then opens its linked groups.
    ASSERT_TRUE(b.command(Json{{"cmd", "openCircleHome"}, {"circle", 12}, {"name", "摄影"}}));
    std::optional<Json> home = b.command(Json{{"cmd", "circleHomeFollow"}});
    ASSERT_TRUE(home);
    EXPECT_FALSE(home->value("manage", true));
    std::optional<Json> seen =
        b.command(Json{{"cmd", "openCircleGroups"}, {"circle", 12}, {"manage", false}});
    ASSERT_TRUE(seen);
    EXPECT_EQ(q(groupRow(*seen, "g-open").value("pill", Json())), QStringLiteral("加入"));
    EXPECT_EQ(q(groupRow(*seen, "g-check").value("pill", Json())), QStringLiteral("加入"));

    // The open group: B is in at once, its chat opens and A's connection gets the join.
    std::optional<Json> tapped = b.command(Json{{"cmd", "circleGroupTap"}, {"group", "g-open"}});
    ASSERT_TRUE(tapped) << "no answer";
    EXPECT_TRUE(q(tapped->value("top", Json())).contains(QStringLiteral("Chat"))) << tapped->dump();
    EXPECT_TRUE(groups.isMember("g-open", kMember));
    EXPECT_TRUE(test_wait::until([&] { return joinEventsTo(im(), kLeader, "g-open") == 1; }, 10000));

    // The group under approval: B is told to wait and A has one request.
    b.command(Json{{"cmd", "back"}});
    seen = b.command(Json{{"cmd", "circleGroups"}});
    ASSERT_TRUE(seen) << "B's linked groups are on top again";
    EXPECT_EQ(q(groupRow(*seen, "g-open").value("pill", Json())), QStringLiteral("去聊天"));
    tapped = b.command(Json{{"cmd", "circleGroupTap"}, {"group", "g-check"}});
    ASSERT_TRUE(tapped);
    EXPECT_EQ(tapped->value("toasts", Json::array()).back(), "该群开启了群验证，请等待群主审核")
        << tapped->dump();
    EXPECT_EQ(q(tapped->value("top", Json())), QStringLiteral("CircleLeaderAddGroupView"));
    ASSERT_EQ(groups.pendingRequests("g-check").size(), 1);
    EXPECT_EQ(q(groups.pendingRequests("g-check")[0].value("beUserUid", Json())), kMember);
    EXPECT_FALSE(groups.isMember("g-check", kMember));

    // A appoints B; B's home, opened again, shows the management entry and B's hub reads "小圈主".
    const std::optional<Json> appointed =
        a.command(Json{{"cmd", "circleAppointSubLeader"}, {"circle", 12}, {"uid", kMember.toStdString()}});
    ASSERT_TRUE(appointed) << "no answer";
    EXPECT_EQ(q(appointed->value("count", Json())), QStringLiteral("1/5"));
    b.command(Json{{"cmd", "back"}});
    b.command(Json{{"cmd", "back"}});
    home = b.command(Json{{"cmd", "openCircleHome"}, {"circle", 12}, {"name", "摄影"}});
    ASSERT_TRUE(home);
    EXPECT_TRUE(home->value("manage", false)) << home->dump();
    const std::optional<Json> hub = b.command(Json{{"cmd", "openCircleAdminHub"}, {"circle", 12}});
    ASSERT_TRUE(hub) << "no answer";
    EXPECT_EQ(q(hub->value("badge", Json())), QStringLiteral("小圈主"));
    EXPECT_FALSE(hub->value("leaderCard", true));

    // A bans B: B's row reads banned.
    std::optional<Json> members = a.command(Json{{"cmd", "openCircleMembers"}, {"circle", 12}});
    ASSERT_TRUE(members) << "no answer";
    members = a.command(Json{{"cmd", "circleMemberBan"}, {"uid", kMember.toStdString()}});
    ASSERT_TRUE(members) << "no answer";
    Json bRow = Json::object();
    for (const Json &row : members->value("rows", Json::array())) {
        if (row.value("uid", Json()) == Json(kMember.toStdString()))
            bRow = row;
    }
    EXPECT_EQ(q(bRow.value("name", Json())), QStringLiteral("Bo"));
    EXPECT_EQ(q(bRow.value("role", Json())), QStringLiteral("小圈主"));
    EXPECT_EQ(q(bRow.value("banned", Json())), QStringLiteral("已封禁"));
    EXPECT_EQ(q(bRow.value("button", Json())), QStringLiteral("解禁"));
    EXPECT_TRUE(CircleEndpoints::of(dev()).isBanned(12, kMember));
}

} // namespace circle_members_two_client_test
