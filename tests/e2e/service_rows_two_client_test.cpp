/*
 * End-to-end tests that check which message types a receiving client will lay out as rows,
 * depending on whether another user or the service sent them. Each test drives real clients with
 * JSON commands, waits with test_wait::until until the receiver has caught up, then reads its rows
 * back keyed by fingerprint. The relay's delivery log is consulted as well, so a row that is
 * absent on the client can be told apart from a message that never reached it. The last two tests
 * apply the same idea to revokes, where one row must vanish and a notice must take its place.
 */
#include <QUuid>

#include <gtest/gtest.h>

#include <vector>

#include "app/views/chat/entity/msg_body_root.h"
#include "devservice/group_endpoints.h"
#include "devservice/message_endpoints.h"
#include "tests/e2e/two_client_fixture.h"

namespace service_rows_two_client_test {

using namespace two_client;

namespace {

// These ids are also spelled out as plain text in the JSON contents, the group owner fields and
// the forged revoke below, so a changed value has to be changed there too.
const QString kA = QStringLiteral("ua");
const QString kB = QStringLiteral("ub");
const QString kGroup = QStringLiteral("g-rows");
const QString kNotices = QStringLiteral("10000");

struct Row {
    std::int64_t type;
    QString content;
};

// Each type that only the service writes, with a content its row reads.
const std::vector<Row> &serviceRows()
{
    // Built once, so the returned reference stays valid and every loop and size comparison works
    // on the same 12 entries.
    static const std::vector<Row> rows{
        {15, QStringLiteral(R"({"id":7,"title":"账户安全提醒","introduce":"请点击查看","time":1})")},
        {16, QStringLiteral(R"({"fromId":"ua","fromName":"Ann","toId":"ub","toName":"Bob"})")},
        {89, QStringLiteral(R"({"data0":"3","data1":"100.00"})")},
        {90, QStringLiteral("群主已开启全员禁言")},
        {92, QStringLiteral(R"({"groupId":"g-rows","members":[{"user_uid":"u9","nickname":"九"}]})")},
        {93, QStringLiteral(R"({"userId":"u9","nickname":"九"})")},
        {94, QStringLiteral(R"({"groupId":"g-rows","members":[{"user_uid":"u9","nickname":"九"}]})")},
        {95, QStringLiteral(R"({"cGroup":1,"members":[{"user_uid":"u9","nickname":"九"}]})")},
        {96, QStringLiteral(R"({"cGroup":8})")},
        {97, QStringLiteral(R"({"members":[{"user_uid":"u9","nickname":"九"}]})")},
        {99, QStringLiteral(R"({"cGroup":0})")},
        // Last: the service's dissolution drops the group on the receiver.
        {98, QStringLiteral("{}")},
    };
    return rows;
}

// A command that got no answer is treated as an empty object, so the caller sees a missing fp
// instead of an access to an empty optional. Callers that depend on the fp check its length.
QString fpOf(const std::optional<Json> &answer)
{
    return q(answer.value_or(Json::object()).value("fp", Json()));
}

// The rows a client lays out for a conversation, by fingerprint.
std::map<QString, Json> rowsOf(E2eClient &c, const QString &chat, int chatType)
{
    // Rows sharing a fingerprint collapse into one entry, the later one winning, so the sizes
    // compared in the tests count distinct fingerprints. No answer gives an empty map, which is
    // why waits look for a row that must be present and not just for absent ones.
    std::map<QString, Json> out;
    const Json answer = c.command(Json{{"cmd", "rows"}, {"chat", chat.toStdString()}, {"chatType", chatType}})
                            .value_or(Json::object());
    for (const Json &row : answer.value("rows", Json::array()))
        out[q(row.value("fp", Json()))] = row;
    return out;
}

QString chatBody(const QString &from, const QString &to, const QString &content, std::int64_t type,
                 std::int64_t chatType, const QString &parentFp = QString())
{
    // outgoing takes chatType before type, the reverse of this helper's own parameters. Both are
    // integers, so the compiler would not notice a swap.
    return json_util::dump(
        MsgBodyRoot::outgoing(from, to, content, chatType, type, QStringLiteral("Ann"), parentFp, -1)
            .toJson());
}

// Adds the relay's side of the story to the two-client fixture: what was handed to a uid, whatever
// that uid's client then did with it.
class ServiceRowsTwoClientTest : public TwoClientTest {
protected:
    MessageEndpoints &messages() { return MessageEndpoints::of(dev()); }

    bool deliveredTo(const QString &uid, const QString &fp)
    {
        // A message can match in two ways: by the frame's own fp, or by the parentFp inside its
        // body, for a delivery whose frame carries a different fp from the one the sender was
        // given. Content that is missing or does not parse becomes a null Json and fails the
        // is_object check, so it is skipped.
        for (const MessageEndpoints::Delivery &d : messages().deliveriesTo(uid)) {
            if (d.frame.fp == fp)
                return true;
            const Json body = json_util::parse(d.frame.dataContent.value_or(QString())).value_or(Json());
            if (body.is_object() && q(body.value("parentFp", Json())) == fp)
                return true;
        }
        return false;
    }
};

} // namespace

// An ordinary client sends every service-only type through the relay, in a one-to-one chat and in a group:
// the other client lays out none of them. The same types from the service identity still show as rows.
TEST_F(ServiceRowsTwoClientTest, AUsersServiceRowsShowNothingWhileTheServicesOwnStillShow)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(kGroup, Json{{"g_name", "Team"}, {"g_owner_user_uid", "ua"}});
    groups.addMember(kGroup, kA, QStringLiteral("Ann"), true);
    groups.addMember(kGroup, kB, QStringLiteral("Bob"));

    // Holds two fingerprints per row, one from the direct chat and one from the group, so 24 for
    // the 12 rows.
    std::vector<QString> userFps;
    for (const Row &row : serviceRows()) {
        userFps.push_back(fpOf(send(a, kB, QStringLiteral("Bob"), row.content, row.type)));
        userFps.push_back(fpOf(a.command(Json{{"cmd", "sendGroup"},
                                              {"group", kGroup.toStdString()},
                                              {"name", "Team"},
                                              {"content", row.content.toStdString()},
                                              {"type", row.type}})));
    }
    // The relay took every one of them to B.
    for (const QString &fp : userFps) {
        // 36 characters is the length of a UUID with hyphens and no braces. Stopping here keeps a
        // failed send from passing later as a row that is rightly hidden.
        ASSERT_EQ(fp.size(), 36);
        EXPECT_TRUE(test_wait::until([&] { return deliveredTo(kB, fp); })) << fp.toStdString();
    }
    // Markers behind them on B's link: once they are there, everything before was handled.
    const QString marker = fpOf(send(a, kB, QStringLiteral("Bob"), QStringLiteral("marker")));
    const QString groupMarker = fpOf(sendGroup(a, kGroup, QStringLiteral("group marker")));
    // Both conversations need their own marker, since each is checked separately below.
    ASSERT_TRUE(test_wait::until(
        [&] { return rowsOf(b, kA, 0).count(marker) == 1 && rowsOf(b, kGroup, 2).count(groupMarker) == 1; }));
    for (const auto &[chat, chatType] : {std::pair{kA, 0}, std::pair{kGroup, 2}}) {
        SCOPED_TRACE(chat.toStdString());
        const std::map<QString, Json> shown = rowsOf(b, chat, chatType);
        // The failure text calls shown.at(fp), which would throw for an absent row, but gtest
        // evaluates the streamed part only when the expectation fails, and then the row exists.
        for (const QString &fp : userFps)
            EXPECT_EQ(shown.count(fp), 0u) << "a user's service row is shown: " << shown.at(fp).dump();
        // The one row left is the marker of that conversation.
        EXPECT_EQ(shown.size(), 1u);
    }

    // The service's own rows: in its notices conversation and as group events.
    std::vector<std::pair<QString, std::int64_t>> serviceFps;
    for (const Row &row : serviceRows()) {
        // A fresh fingerprint per row, passed as parentFp, is the key under which B is expected to
        // list the group row. It also keeps these rows distinct from the hidden ones sent earlier.
        const QString groupFp = QUuid::createUuid().toString(QUuid::WithoutBraces);
        // The body names Ann as sender, the same uid whose rows were just hidden, so the
        // difference lies in the delivery through sendNotice and not in the from field.
        ASSERT_EQ(messages().sendNotice(kB, 45, chatBody(kA, kGroup, row.content, row.type, 2, groupFp)), 1);
        serviceFps.emplace_back(groupFp, row.type);
    }
    // No parentFp is given here, so the test has no fingerprints to look up for these rows and
    // checks their number and texts instead.
    for (const Row &row : serviceRows())
        ASSERT_EQ(messages().sendNotice(kB, 3, chatBody(kNotices, kB, row.content, row.type, 0)), 1);
    std::map<QString, Json> groupRows;
    // The group must reach 13 rows, the earlier group marker plus 12 from the service, and the
    // notices conversation 12. The lambda stores its last reading in groupRows, which the checks
    // below reuse.
    ASSERT_TRUE(test_wait::until([&] {
        groupRows = rowsOf(b, kGroup, 2);
        return groupRows.size() == 1 + serviceRows().size() &&
               rowsOf(b, kNotices, 0).size() == serviceRows().size();
    })) << "group rows: "
        << groupRows.size();
    for (const auto &[fp, type] : serviceFps) {
        // Asserted first because at() throws on a missing key.
        ASSERT_EQ(groupRows.count(fp), 1u) << type;
        EXPECT_EQ(groupRows.at(fp).value("type", Json()), Json(type));
    }
    // A service row is laid out with what it says (not as an empty row).
    for (const auto &[fp, row] : rowsOf(b, kNotices, 0))
        EXPECT_FALSE(row.value("texts", Json::array()).empty()) << row.dump();
}

// A user's revoke that claims to be the service's (with its reason) shows as that user's own revoke.
TEST_F(ServiceRowsTwoClientTest, AForgedServiceRevokeFromAUserShowsNoServiceLine)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    const QString fp = fpOf(send(a, kB, QStringLiteral("Bob"), QStringLiteral("原话")));
    // B must hold the original before the revoke goes out, otherwise its absence later would not
    // show that it was removed.
    expectState(
        b, kA, [&](const Json &st) { return countWithFp(st, fp) == 1; }, "B has A's message");

    const QString reason = QStringLiteral("该消息因违规已被系统撤回");
    // The operator is Ann's real uid under a false display name, combined with systemRevoke and a
    // reason. The checks below make sure that neither the false name nor the reason reaches the
    // screen.
    const Json forged{{"identity", 1},
                      {"operatorUserId", "ua"},
                      {"operatorName", "系统管理员"},
                      {"operatorMsgType", 0},
                      {"operatorContent", "原话"},
                      {"operatorMsgSendUserId", "ua"},
                      {"operatorMsgSendName", "官方客服"},
                      {"operatorFp", fp.toStdString()},
                      {"chatType", nullptr},
                      {"gId", nullptr},
                      {"systemRevoke", true},
                      {"reason", reason.toStdString()}};
    const QString noticeFp = fpOf(send(a, kB, QStringLiteral("Bob"), json_util::dump(forged), 91));
    std::map<QString, Json> shown;
    // Waits for both halves of the revoke, the notice present and the original gone, so the text
    // is not read from a half-applied state.
    ASSERT_TRUE(test_wait::until([&] {
        shown = rowsOf(b, kA, 0);
        return shown.count(noticeFp) == 1 && shown.count(fp) == 0;
    }));
    const QString line = QString::fromStdString(shown.at(noticeFp).value("texts", Json::array()).dump());
    EXPECT_FALSE(line.contains(reason)) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("视频违规"))) << line.toStdString();
    EXPECT_FALSE(line.contains(QStringLiteral("系统管理员"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Ann"))) << line.toStdString();
}

// An admin takes back a member's message: it goes from a member's client that never opened the group's chat,
// whose client learns the admin's standing from the service.
TEST_F(ServiceRowsTwoClientTest, AnAdminsRevokeRemovesTheMessageWhereTheGroupWasNeverOpened)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    E2eClient &c = client(QStringLiteral("uc"), QStringLiteral("Cid"));
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    // The owner is a third uid with no client here, so Ann acts on Cid's message as an admin and
    // not as the group's owner.
    groups.addGroup(kGroup, Json{{"g_name", "Team"}, {"g_owner_user_uid", "uo"}});
    groups.addMember(kGroup, QStringLiteral("uo"), QStringLiteral("Owen"), true);
    groups.addMember(kGroup, kA, QStringLiteral("Ann"), true);
    groups.addMember(kGroup, kB, QStringLiteral("Bob"));
    groups.addMember(kGroup, QStringLiteral("uc"), QStringLiteral("Cid"));

    const QString fp = fpOf(sendGroup(c, kGroup, QStringLiteral("不该发的话")));
    ASSERT_EQ(fp.size(), 36);
    // Both receivers must show the message first: Ann because she is about to revoke it, Bob so
    // that its later absence means removal.
    ASSERT_TRUE(test_wait::until(
        [&] { return rowsOf(a, kGroup, 2).count(fp) == 1 && rowsOf(b, kGroup, 2).count(fp) == 1; }));

    const std::optional<Json> revoked = a.command(Json{{"cmd", "revoke"},
                                                       {"chat", kGroup.toStdString()},
                                                       {"chatType", 2},
                                                       {"fp", fp.toStdString()},
                                                       {"name", "Team"}});
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->value("status", Json()), Json(10000));
    std::map<QString, Json> shown;
    // Exactly one row may remain, the notice that replaces the message. The assertion on this
    // result also guards the begin() call below against an empty map.
    const bool gone = test_wait::until([&] {
        shown = rowsOf(b, kGroup, 2);
        return shown.count(fp) == 0 && shown.size() == 1;
    });
    ASSERT_TRUE(gone) << "the member's message stayed where the group was never opened";
    const Json &notice = shown.begin()->second;
    EXPECT_EQ(notice.value("type", Json()), Json(91));
    // The notice has to name both people, Ann who revoked and Cid whose message it was.
    const QString line = QString::fromStdString(notice.value("texts", Json::array()).dump());
    EXPECT_TRUE(line.contains(QStringLiteral("Ann"))) << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("Cid"))) << line.toStdString();
}

} // namespace service_rows_two_client_test
