/*
 * Sends HTTP requests for linking, unlinking and listing a circle's groups to a DevService started
 * in the test process, and checks both the replies and the state the service then holds. SetUp
 * starts the service and seeds accounts, a circle and groups straight through the endpoint
 * objects, which leaves the HTTP path to the requests under test. The tests send them through
 * call(), which signs with the token SetUp stored for the uid, so an account must exist before a
 * request can be made in its name. The first test follows a link from creation to the group's end,
 * the second collects the refusals.
 */
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include <gtest/gtest.h>

#include "devservice/account_endpoints.h"
#include "devservice/circle_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "tests/devservice/account_test_support.h"

namespace circle_group_endpoints_test {

const QString kList = QStringLiteral("io-note/api/circle/groupList");
const QString kBind = QStringLiteral("io-note/api/circle/bindGroup");
const QString kUnbind = QStringLiteral("io-note/api/circle/deleteGroup");

// Circle 5: leader 1001, sub-leader 1002, follower 1003. Groups: "g1" (1001 and 1003, open), "g2" (1001,
// approval on), "g3" (1003 alone).
class CircleGroupEndpointsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A zero result means the service did not start. The fatal check ends SetUp and keeps the
        // test body from running without a server.
        ASSERT_NE(dev.start(), 0);
        for (int i = 0; i < 3; ++i) {
            const QString uid = QString::number(1001 + i);
            tokens[uid] = AccountEndpoints::of(dev).addUser(uid, QStringLiteral("1380000091%1").arg(i),
                                                            QStringLiteral("pw-123456"), uid);
        }
        CircleEndpoints::of(dev).setCircles(
            {Json{{"id", 5}, {"name", "摄影"}, {"circleMasterId", "1001"}, {"subLeaderIds", {"1002"}}}});
        CircleEndpoints::of(dev).toggleFollow(5, QStringLiteral("1003"));
        GroupEndpoints &groups = GroupEndpoints::of(dev);
        // No groupingVerification is given for g1, so the "2" expected later in its list entry is
        // what the service reports when the field was never set.
        groups.addGroup("g1", Json{{"g_name", "一群"}, {"desc", "d1"}});
        groups.addMember("g1", "1001", "L");
        groups.addMember("g1", "1003", "M");
        groups.addGroup("g2", Json{{"g_name", "二群"}, {"groupingVerification", "1"}});
        groups.addMember("g2", "1001", "L");
        groups.addGroup("g3", Json{{"g_name", "三群"}});
        // 1001 has no membership in g3, which makes it the group the circle leader may not link.
        groups.addMember("g3", "1003", "M");
    }

    // Posts the body as the given user and returns the parsed answer. A uid without a stored token
    // is sent with an empty satoken. An answer that is not JSON comes back as a null Json, so a
    // caller's status check cannot pass by accident.
    Json call(const QString &path, const Json &body, const QString &uid)
    {
        QNetworkRequest request{QUrl(dev.baseUrl() + QLatin1Char('/') + path)};
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        request.setRawHeader("uid", uid.toUtf8());
        request.setRawHeader("satoken", tokens.value(uid).toUtf8());
        const account_test::Answer answer =
            account_test::finish(network.post(request, json_util::dumpUtf8(body)));
        EXPECT_TRUE(answer.finished);
        return answer.json.value_or(Json());
    }

    // Declared before the network manager and therefore destroyed after it, so the client side
    // goes away while the service still exists.
    DevService dev;
    QNetworkAccessManager network;
    QHash<QString, QString> tokens;
};

TEST_F(CircleGroupEndpointsTest, TheLeaderLinksOwnGroupsAndEveryCallerSeesThemWithTheirOwnMembership)
{
    EXPECT_EQ(call(kBind, Json{{"circleId", 5}, {"groupIds", {"g1", "g2"}}}, "1001")["status"], 10000);
    // Linking again keeps one entry per group.
    EXPECT_EQ(call(kBind, Json{{"circleId", 5}, {"groupIds", {"g1"}}}, "1001")["status"], 10000);
    EXPECT_EQ(CircleEndpoints::of(dev).linkedGroups(5), (QStringList{"g1", "g2"}));

    const Json asMember = call(kList, Json{{"circleId", 5}}, "1003");
    ASSERT_EQ(asMember["status"], 10000) << asMember.dump();
    ASSERT_EQ(asMember["data"].size(), 2u);
    // The whole object is compared, so an extra or missing key fails too. The count of 2 comes
    // from members 1001 and 1003.
    EXPECT_EQ(asMember["data"][0], (Json{{"groupId", "g1"},
                                         {"desc", "d1"},
                                         {"gmemberCount", 2},
                                         {"gname", "一群"},
                                         {"isGroupMember", 1},
                                         {"groupingVerification", "2"}}));
    // 1003 is in g1 but not in g2; the same second entry reads 1 when 1001 asks, so the flag
    // follows the caller.
    EXPECT_EQ(asMember["data"][1]["isGroupMember"], 0);
    EXPECT_EQ(asMember["data"][1]["groupingVerification"], "1");
    EXPECT_EQ(call(kList, Json{{"circleId", 5}}, "1001")["data"][1]["isGroupMember"], 1);

    EXPECT_EQ(call(kUnbind, Json{{"circleId", 5}, {"groupId", "g1"}}, "1001")["status"], 10000);
    EXPECT_EQ(CircleEndpoints::of(dev).linkedGroups(5), (QStringList{"g2"}));
    // A dissolved group drops out of the list.
    GroupEndpoints::of(dev).dissolveGroup("g2");
    // The link to g2 was never removed by a request, yet the list is an empty array rather than
    // null or an entry without a group.
    EXPECT_EQ(call(kList, Json{{"circleId", 5}}, "1001")["data"], Json::array());
}

TEST_F(CircleGroupEndpointsTest, LinkingAndUnlinkingAreRefusedToAllButTheLeaderAndForGroupsNotTheirs)
{
    // g1 has to be linked first, otherwise the sub-leader's unlink below could be refused merely
    // because there is nothing to unlink.
    ASSERT_EQ(call(kBind, Json{{"circleId", 5}, {"groupIds", {"g1"}}}, "1001")["status"], 10000);
    struct Case {
        const char *name;
        QString path;
        Json body;
        QString uid;
    } const cases[] = {
        {"sub-leader links", kBind, Json{{"circleId", 5}, {"groupIds", {"g2"}}}, "1002"},
        {"follower links", kBind, Json{{"circleId", 5}, {"groupIds", {"g3"}}}, "1003"},
        {"sub-leader unlinks", kUnbind, Json{{"circleId", 5}, {"groupId", "g1"}}, "1002"},
        {"leader links a group of others", kBind, Json{{"circleId", 5}, {"groupIds", {"g2", "g3"}}}, "1001"},
        {"leader links an unknown group", kBind, Json{{"circleId", 5}, {"groupIds", {"nope"}}}, "1001"},
        {"leader links nothing", kBind, Json{{"circleId", 5}, {"groupIds", Json::array()}}, "1001"},
        {"leader unlinks a group not linked", kUnbind, Json{{"circleId", 5}, {"groupId", "g2"}}, "1001"},
        {"unknown circle", kList, Json{{"circleId", 9}}, "1003"},
    };
    // The follower tries g3, a group 1003 belongs to, so membership alone does not permit linking.
    // The leader's unlink of g2 fails although 1001 is in that group, because g2 is not linked.
    for (const Case &c : cases) {
        const Json reply = call(c.path, c.body, c.uid);
        EXPECT_EQ(reply["status"], CircleEndpoints::kRefusedStatus) << c.name << ' ' << reply.dump();
        EXPECT_FALSE(reply["msg"].get<std::string>().empty()) << c.name;
    }
    // A refused request changes nothing: g2 was not linked along with the group of others.
    EXPECT_EQ(CircleEndpoints::of(dev).linkedGroups(5), (QStringList{"g1"}));
    // Without a signed-in caller even the list is refused.
    QNetworkRequest anonymous{QUrl(dev.baseUrl() + QLatin1Char('/') + kList)};
    // Built by hand because call() always sets the uid and satoken headers, and this request must
    // carry neither.
    anonymous.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    const account_test::Answer answer =
        account_test::finish(network.post(anonymous, json_util::dumpUtf8(Json{{"circleId", 5}})));
    EXPECT_EQ(answer.json.value_or(Json())["status"], CircleEndpoints::kRefusedStatus);
}

} // namespace circle_group_endpoints_test
