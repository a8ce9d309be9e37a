// Two new users and a circle: A, its leader, shares it from its home to B's chat; B opens the card and finds
// the circle's home with B's own state, follows it, and A counts one more member on opening it again.
#include <gtest/gtest.h>

#include "app/dynamics/entity/topic_entity.h"
#include "devservice/circle_endpoints.h"
#include "devservice/message_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace circle_home_two_client_test {

using two_client::q;
using two_client::TwoClientTest;

TEST_F(TwoClientTest, ALeaderSharesACircleAndTheFriendFindsItWithTheirOwnState)
{
    CircleEndpoints::of(dev()).setCircles({Json{{"id", 12},
                                                {"name", "摄影"},
                                                {"circleMasterId", "ua"},
                                                {"circleName", "Ann"},
                                                {"description", "拍照的人"},
                                                {"subscribes", 0}}});
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"), {}, Json{{"phone", "13800000401"}});
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bo"), {}, Json{{"phone", "13800000402"}});
    // A conversation between them to share into.
    ASSERT_TRUE(send(a, QStringLiteral("ub"), QStringLiteral("Bo"), QStringLiteral("看看这个圈子")));
    expectState(
        a, QStringLiteral("ub"), [](const Json &s) { return !s.value("sessions", Json::array()).empty(); },
        "A's conversation with B");

    std::optional<Json> home = a.command(Json{{"cmd", "openCircleHome"}, {"circle", 12}, {"name", "摄影"}});
    ASSERT_TRUE(home) << "no answer";
    EXPECT_TRUE(home->value("manage", false)) << home->dump() << ": A leads the circle";
    const std::optional<Json> shared = a.command(Json{{"cmd", "circleHomeShare"}, {"uid", "ub"}});
    ASSERT_TRUE(shared && shared->value("closed", false)) << (shared ? shared->dump() : "no answer");

    // B's chat shows one circle card holding every key of the record.
    const Json state = expectState(
        b, QStringLiteral("ua"),
        [](const Json &s) {
            for (const Json &m : s.value("messages", Json::array()))
                if (m.value("msgType", Json()) == Json(19))
                    return true;
            return false;
        },
        "B receives the circle card");
    int cards = 0;
    for (const Json &m : state.value("messages", Json::array())) {
        if (m.value("msgType", Json()) != Json(19))
            continue;
        ++cards;
        const std::optional<Json> body = json_util::parse(q(m.value("text", Json())));
        ASSERT_TRUE(body && body->is_object()) << m.dump();
        EXPECT_EQ((*body)["id"], 12);
        EXPECT_EQ((*body)["name"], "摄影");
        std::vector<std::string> keys;
        for (auto it = body->begin(); it != body->end(); ++it)
            keys.push_back(it.key());
        std::vector<std::string> expected;
        const Json all = TopicEntity().toJson();
        for (auto it = all.begin(); it != all.end(); ++it)
            expected.push_back(it.key());
        EXPECT_EQ(keys, expected) << "the record's every key, in its order";
        EXPECT_EQ((*body)["circlePlace"], "1") << "as A's service told A";
    }
    EXPECT_EQ(cards, 1);

    // B taps it: the home with B's own follow state and no management entry, also when B's detail fails.
    std::optional<Json> bHome = b.command(Json{{"cmd", "openCircleCard"}, {"chat", "ua"}});
    ASSERT_TRUE(bHome) << "no answer";
    EXPECT_EQ(q(bHome->value("name", Json())), QStringLiteral("摄影"));
    EXPECT_EQ(q(bHome->value("follow", Json())), QStringLiteral("关注"));
    EXPECT_FALSE(bHome->value("manage", true)) << bHome->dump();
    b.command(Json{{"cmd", "back"}});
    MessageEndpoints::of(dev()).refusePath(QStringLiteral("io-note/api/circle/detail"),
                                           QStringLiteral("不行"));
    bHome = b.command(Json{{"cmd", "openCircleCard"}, {"chat", "ua"}});
    ASSERT_TRUE(bHome) << "no answer";
    EXPECT_FALSE(bHome->value("manage", true)) << bHome->dump() << ": the card's place is A's";
    MessageEndpoints::of(dev()).allowPath(QStringLiteral("io-note/api/circle/detail"));

    bHome = b.command(Json{{"cmd", "circleHomeFollow"}});
    ASSERT_TRUE(bHome);
    EXPECT_EQ(q(bHome->value("follow", Json())), QStringLiteral("签到"));

    // A opens the home again: one more member.
    a.command(Json{{"cmd", "back"}});
    home = a.command(Json{{"cmd", "openCircleHome"}, {"circle", 12}, {"name", "摄影"}});
    ASSERT_TRUE(home);
    const std::optional<Json> detail = a.command(Json{{"cmd", "circleHomeDetail"}});
    ASSERT_TRUE(detail) << "no answer";
    EXPECT_EQ(q(detail->value("members", Json())), QStringLiteral("1人"));
}

} // namespace circle_home_two_client_test
