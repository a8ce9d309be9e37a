#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <iostream>
#include <map>
#include <memory>

#include "app/im/im_client_platform.h"
#include "app/im/protocol.h"
#include "app/utils/json_util.h"
#include "devservice/account_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/dev_service.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace two_client_messaging_test {

using namespace two_client;

// --- The sender's side ---------------------------------------------------------------------------------

TEST_F(TwoClientTest, ATextLeavesTheSenderAsOneFrameWithTheExactBodyAndShowsAtOnce)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    client(QStringLiteral("ub"), QStringLiteral("Bob"));

    const std::optional<Json> sent =
        send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("你好 \"B\""));
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->value("written", false));
    const QString fp = q(sent->value("fp", Json()));
    ASSERT_EQ(fp.size(), 36);

    ASSERT_TRUE(test_wait::until([&] { return !sentBy(QStringLiteral("ua"), 3).isEmpty(); }));
    const QList<Protocol> frames = sentBy(QStringLiteral("ua"), 3);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].type, Protocol::kData);
    EXPECT_EQ(frames[0].to, QStringLiteral("ub"));
    EXPECT_EQ(frames[0].fp, fp);
    EXPECT_EQ(frames[0].QoS, true) << "a chat frame asks for the service's acknowledgement";
    EXPECT_EQ(frames[0].dataContent,
              QStringLiteral(R"({"f":"ua","t":"ub","m":"你好 \"B\"","m2":"","m3":"2","cy":0,"ty":0,)"
                             R"("nickName":"Ann","parentFp":"","airbubblesType":-1})"));

    // Shown sent once the service confirmed it.
    const Json s = expectState(
        a, QStringLiteral("ub"),
        [&](const Json &st) {
            const Json *m = messageWithFp(st, fp);
            return m && m->value("sendStatus", Json()).is_null();
        },
        "the message shows sent");
    const Json *echo = messageWithFp(s, fp);
    ASSERT_NE(echo, nullptr) << s.dump();
    EXPECT_EQ(q(echo->value("senderId", Json())), QStringLiteral("ua"));
    EXPECT_EQ(q(echo->value("text", Json())), QStringLiteral("你好 \"B\""));
    EXPECT_TRUE(echo->value("sendStatus", Json()).is_null());
    EXPECT_EQ(unreadOf(s, QStringLiteral("ub")), 0);
    EXPECT_EQ(s.value("unreadTotal", -1), 0);
    EXPECT_FALSE(toasted(s, kUnsent));
}

TEST_F(TwoClientTest, OpeningAChatSendsTheUnreadResetAndTheReadReceipt)
{
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    dev().clearRequests();
    ASSERT_TRUE(b.command(Json{{"cmd", "open"}, {"chat", "ua"}, {"chatType", 0}}));

    ASSERT_TRUE(test_wait::until([&] { return !sentBy(QStringLiteral("ub"), 59).isEmpty(); }));
    const QList<Protocol> receipts = sentBy(QStringLiteral("ub"), 59);
    ASSERT_EQ(receipts.size(), 1);
    EXPECT_EQ(receipts[0].to, QStringLiteral("0"));
    EXPECT_EQ(receipts[0].dataContent, QStringLiteral(R"({"groupId":"","fromUid":"ub","toUid":"ua"})"));

    const QString reset = QStringLiteral("io-im/api/cloudMessagesRecord/clearNotReadCloudMsgNum");
    ASSERT_TRUE(test_wait::until([&] { return !dev().requestsFor(reset).isEmpty(); }));
    const Json params = dev().requestsFor(reset).first().params();
    EXPECT_EQ(q(params.value("fromId", Json())), QStringLiteral("ua"));
    EXPECT_EQ(q(params.value("loginId", Json())), QStringLiteral("ub"));
    EXPECT_EQ(b.state().value("target", Json()), Json("ua"));

    ASSERT_TRUE(b.command(Json{{"cmd", "close"}, {"chat", "ua"}}));
    EXPECT_EQ(b.state().value("target", Json()), Json(""));
}

TEST_F(TwoClientTest, WithTheLinkDownTheMessageIsMarkedFailedAndARetrySendsItOnce)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    dropTheLinks(a);

    const std::optional<Json> sent =
        send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("later"));
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->value("written", true));
    const QString fp = q(sent->value("fp", Json()));
    Json s = expectState(
        a, QStringLiteral("ub"), [](const Json &st) { return toasted(st, kUnsent); }, "the unsent toast");
    const Json *failed = messageWithFp(s, fp);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(failed->value("sendStatus", Json()), Json(2));

    // Nothing goes by itself once the link is back: no queue, no automatic resend.
    im().resumeListening();
    expectState(
        a, QString(), [](const Json &st) { return st.value("imConnected", false); }, "A reconnects");
    test_wait::drain();
    EXPECT_TRUE(sentBy(QStringLiteral("ua"), 3).isEmpty());

    const std::optional<Json> retried =
        a.command(Json{{"cmd", "retry"}, {"chat", "ub"}, {"chatType", 0}, {"fp", fp.toStdString()}});
    ASSERT_TRUE(retried);
    EXPECT_TRUE(retried->value("written", false));
    const std::optional<Json> again =
        a.command(Json{{"cmd", "retry"}, {"chat", "ub"}, {"chatType", 0}, {"fp", fp.toStdString()}});
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->value("written", true));

    ASSERT_TRUE(test_wait::until([&] { return !sentBy(QStringLiteral("ua"), 3).isEmpty(); }));
    s = expectState(
        a, QStringLiteral("ub"),
        [&](const Json &st) {
            const Json *m = messageWithFp(st, fp);
            return m && m->value("sendStatus", Json()).is_null();
        },
        "the retried message shows sent once confirmed");
    const QList<Protocol> frames = sentBy(QStringLiteral("ua"), 3);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames[0].fp, fp);
    EXPECT_EQ(frames[0].dataContent,
              QStringLiteral(R"({"f":"ua","t":"ub","m":"later","m2":"","m3":"2","cy":0,"ty":0,)"
                             R"("nickName":"Ann","parentFp":"","airbubblesType":-1})"));
    ASSERT_NE(messageWithFp(s, fp), nullptr);
    EXPECT_TRUE(messageWithFp(s, fp)->value("sendStatus", Json()).is_null());
    EXPECT_EQ(countWithFp(s, fp), 1);
}

// --- Through the service to the peer -----------------------------------------------------------------

TEST_F(TwoClientTest, ThePeerWithTheChatClosedGetsOneConversationOneUnreadAndOneNotificationOnce)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));

    const std::optional<Json> sent =
        send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("hello"));
    ASSERT_TRUE(sent);
    const QString fp = q(sent->value("fp", Json()));
    // The conversation can come with the service's sync before the frame does: both are waited for.
    Json s = expectState(
        b, QStringLiteral("ua"),
        [&](const Json &st) { return unreadOf(st, QStringLiteral("ua")) == 1 && countWithFp(st, fp) == 1; },
        "B has the conversation with one unread");
    EXPECT_EQ(s.value("sessions", Json::array()).size(), 1u);
    EXPECT_EQ(s.value("unreadTotal", -1), 1);
    EXPECT_EQ(countWithFp(s, fp), 1);
    EXPECT_EQ(q(findSession(s, QStringLiteral("ua"))->value("message", Json())), QStringLiteral("hello"));
    s = expectState(
        b, QString(), [](const Json &st) { return st.value("notifications", Json::array()).size() >= 1; },
        "B is notified");
    EXPECT_EQ(s.value("notifications", Json::array()).size(), 1u);

    // The same frame once more, then a new message behind it on the same link: once the new one is there,
    // the repeat was handled, and it changed nothing.
    const QList<Protocol> delivered = [&] {
        QList<Protocol> out;
        for (const ImService::RecordedFrame &f : im().frames()) {
            if (f.frame && f.frame->fp == fp && f.frame->typeu == 3)
                out << *f.frame;
        }
        return out;
    }();
    ASSERT_FALSE(delivered.isEmpty());
    ASSERT_TRUE(im().sendData(connectionOf(QStringLiteral("ub")), QStringLiteral("ub"),
                              session(QStringLiteral("ua")), fp, 3, false, *delivered.first().dataContent));
    const std::optional<Json> next =
        send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("second"));
    ASSERT_TRUE(next);
    const QString nextFp = q(next->value("fp", Json()));
    s = expectState(
        b, QStringLiteral("ua"),
        [&](const Json &st) {
            return countWithFp(st, nextFp) == 1 && unreadOf(st, QStringLiteral("ua")) == 2;
        },
        "B has the next message");
    EXPECT_EQ(countWithFp(s, fp), 1);
    EXPECT_EQ(messagesOf(s).size(), 2u);
    EXPECT_EQ(unreadOf(s, QStringLiteral("ua")), 2);
    s = expectState(
        b, QString(), [](const Json &st) { return st.value("notifications", Json::array()).size() >= 2; },
        "B is notified of the next message");
    EXPECT_EQ(s.value("notifications", Json::array()).size(), 2u);

    // Opening the chat reads it: the unread count goes and A gets nothing back but the service a receipt.
    ASSERT_TRUE(b.command(Json{{"cmd", "open"}, {"chat", "ua"}, {"chatType", 0}}));
    s = expectState(
        b, QStringLiteral("ua"), [](const Json &st) { return st.value("unreadTotal", -1) == 0; },
        "B's unread count is reset");
    EXPECT_EQ(unreadOf(s, QStringLiteral("ua")), 0);
    EXPECT_FALSE(sentBy(QStringLiteral("ub"), 59).isEmpty());
    // A's own view: one conversation, nothing unread, both messages once.
    s = a.state(QStringLiteral("ub"));
    EXPECT_EQ(unreadOf(s, QStringLiteral("ub")), 0);
    EXPECT_EQ(countWithFp(s, fp), 1);
    EXPECT_EQ(countWithFp(s, nextFp), 1);
}

TEST_F(TwoClientTest, ThreeMembersExchangeGroupMessagesWithoutDuplicatesAtTheSender)
{
    const QString g = QStringLiteral("g100");
    GroupEndpoints &groups = GroupEndpoints::of(dev());
    groups.addGroup(g, Json{{"group_name", "Team"}});
    const QStringList uids{QStringLiteral("ua"), QStringLiteral("ub"), QStringLiteral("uc")};
    const QStringList names{QStringLiteral("Ann"), QStringLiteral("Bob"), QStringLiteral("Cid")};
    for (int i = 0; i < uids.size(); ++i)
        groups.addMember(g, uids[i], names[i]);
    E2eClient &a = client(uids[0], names[0]);
    E2eClient &b = client(uids[1], names[1]);
    E2eClient &c = client(uids[2], names[2]);

    const std::optional<Json> fromA = sendGroup(a, g, QStringLiteral("from A"));
    ASSERT_TRUE(fromA);
    EXPECT_TRUE(fromA->value("written", false));
    const std::optional<Json> fromB = sendGroup(b, g, QStringLiteral("from B"));
    ASSERT_TRUE(fromB);
    const QString fpA = q(fromA->value("fp", Json()));
    const QString fpB = q(fromB->value("fp", Json()));

    // Each left as one group frame to the service.
    // Two links: the frames reach the service in either order.
    ASSERT_TRUE(
        test_wait::until([&] { return !sentBy(uids[0], 44).isEmpty() && !sentBy(uids[1], 44).isEmpty(); }));
    ASSERT_EQ(sentBy(uids[0], 44).size(), 1);
    EXPECT_EQ(sentBy(uids[0], 44)[0].to, QStringLiteral("0"));
    EXPECT_EQ(sentBy(uids[0], 44)[0].fp, fpA);

    struct Expect {
        E2eClient *client;
        const char *who;
        std::int64_t unread;
    };
    const Expect expected[] = {{&a, "A", 1}, {&b, "B", 1}, {&c, "C", 2}};
    for (const Expect &e : expected) {
        SCOPED_TRACE(e.who);
        const Json s = expectState(
            *e.client, g,
            [&](const Json &st) {
                return countWithFp(st, fpA) >= 1 && countWithFp(st, fpB) >= 1 && unreadOf(st, g) == e.unread;
            },
            "both group messages are there and the unread count is settled", 2);
        EXPECT_EQ(countWithFp(s, fpA), 1);
        EXPECT_EQ(countWithFp(s, fpB), 1);
        EXPECT_EQ(messagesOf(s).size(), 2u);
        EXPECT_EQ(unreadOf(s, g), e.unread);
    }
}

TEST_F(TwoClientTest, ARevokeRemovesThePeersCopyAndMarksItsQuotesWhileForgeriesChangeNothing)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    E2eClient &c = client(QStringLiteral("uc"), QStringLiteral("Cid"));

    const QString fp = q(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("oops"))
                             .value_or(Json::object())
                             .value("fp", Json()));
    expectState(
        b, QStringLiteral("ua"), [&](const Json &st) { return countWithFp(st, fp) == 1; }, "B has it");
    const Json reply{{"reply", "oops"}, {"msg", "what?"}, {"replyName", "Ann"}, {"replyType", 0}};
    const QString replyFp =
        q(send(b, QStringLiteral("ua"), QStringLiteral("Ann"), json_util::dump(reply), 9, fp)
              .value_or(Json::object())
              .value("fp", Json()));
    expectState(
        a, QStringLiteral("ub"), [&](const Json &st) { return countWithFp(st, replyFp) == 1; },
        "A has the reply");

    // A forged revoke: C announces that the message is revoked; B keeps it.
    Json forged{{"identity", 0},
                {"operatorUserId", "uc"},
                {"operatorName", "Cid"},
                {"operatorMsgType", 0},
                {"operatorContent", "oops"},
                {"operatorMsgSendUserId", "ua"},
                {"operatorMsgSendName", "Ann"},
                {"operatorFp", fp.toStdString()},
                {"chatType", nullptr},
                {"gId", nullptr},
                {"systemRevoke", nullptr},
                {"reason", nullptr}};
    const QString forgedFp =
        q(send(c, QStringLiteral("ub"), QStringLiteral("Bob"), json_util::dump(forged), 91)
              .value_or(Json::object())
              .value("fp", Json()));
    // The relay takes it to B; B drops it whole, notice included.
    ASSERT_EQ(forgedFp.size(), 36);
    EXPECT_TRUE(test_wait::until([&] {
        for (const MessageEndpoints::Delivery &d :
             MessageEndpoints::of(dev()).deliveriesTo(QStringLiteral("ub")))
            if (d.frame.fp == forgedFp)
                return true;
        return false;
    }));
    // A frame that says it comes from A but arrives from C's session: dropped.
    const QString spoofFp = QStringLiteral("00000000-0000-1000-8000-000000000001");
    Json spoofBody{{"f", "ua"}, {"t", "ub"}, {"m", "spoof"},      {"m2", ""},       {"m3", "2"},
                   {"cy", 0},   {"ty", 0},   {"nickName", "Ann"}, {"parentFp", ""}, {"airbubblesType", -1}};
    ASSERT_TRUE(im().sendData(connectionOf(QStringLiteral("ub")), QStringLiteral("ub"),
                              session(QStringLiteral("uc")), spoofFp, 3, false, json_util::dump(spoofBody)));
    // A marker behind both on B's link: once it is there, both were handled.
    const QString markerFp = q(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("marker"))
                                   .value_or(Json::object())
                                   .value("fp", Json()));
    Json s = expectState(
        b, QStringLiteral("ua"), [&](const Json &st) { return countWithFp(st, markerFp) == 1; },
        "B has the marker");
    EXPECT_EQ(countWithFp(s, fp), 1) << "the forged revoke removed the message";
    EXPECT_EQ(countWithFp(b.state(QStringLiteral("uc")), forgedFp), 0) << "the forged notice was stored";
    EXPECT_EQ(countWithFp(s, spoofFp), 0) << "the frame from another session was taken";
    const Json *replyAtB = messageWithFp(s, replyFp);
    ASSERT_NE(replyAtB, nullptr);
    EXPECT_EQ(q(json_util::parse(q(replyAtB->value("text", Json())).toUtf8())
                    .value_or(Json::object())
                    .value("reply", Json())),
              QStringLiteral("oops"));

    // A revokes for real: the service agrees, the notice goes out, A's copy goes at once and B's follows,
    // and B's reply quoting it shows the revoked text.
    const std::optional<Json> revoked = a.command(
        Json{{"cmd", "revoke"}, {"chat", "ub"}, {"chatType", 0}, {"fp", fp.toStdString()}, {"name", "Bob"}});
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->value("status", Json()), Json(10000));
    EXPECT_EQ(countWithFp(a.state(QStringLiteral("ub")), fp), 0);
    s = expectState(
        b, QStringLiteral("ua"), [&](const Json &st) { return countWithFp(st, fp) == 0; },
        "B's copy is gone");
    replyAtB = messageWithFp(s, replyFp);
    ASSERT_NE(replyAtB, nullptr);
    const Json quoted =
        json_util::parse(q(replyAtB->value("text", Json())).toUtf8()).value_or(Json::object());
    EXPECT_EQ(q(quoted.value("reply", Json())), QString::fromUtf8(kRevokedQuote));
    EXPECT_EQ(quoted.value("replyType", Json()), Json(0));
    const QList<Protocol> notices = sentBy(QStringLiteral("ua"), 3);
    ASSERT_FALSE(notices.isEmpty());
    const Json notice = json_util::parse(notices.last().dataContent->toUtf8()).value_or(Json::object());
    EXPECT_EQ(notice.value("ty", Json()), Json(91));
}

TEST_F(TwoClientTest, AKickFromTheServiceSignsTheClientOutButOneFromAUserDoesNot)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    const int link = connectionOf(QStringLiteral("ub"));
    ASSERT_NE(link, 0);

    ASSERT_TRUE(im().sendData(link, QStringLiteral("ub"), session(QStringLiteral("ua")),
                              QStringLiteral("kick-1"), 20, false, QString()));
    const QString markerFp = q(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("marker"))
                                   .value_or(Json::object())
                                   .value("fp", Json()));
    Json s = expectState(
        b, QStringLiteral("ua"), [&](const Json &st) { return countWithFp(st, markerFp) == 1; },
        "B has the marker behind the forged kick");
    EXPECT_TRUE(s.value("signedIn", false));

    ASSERT_TRUE(im().sendData(link, QStringLiteral("ub"), QStringLiteral("0"), QStringLiteral("kick-2"), 20,
                              false, QString()));
    expectState(
        b, QString(), [](const Json &st) { return !st.value("signedIn", true); }, "B is signed out");
}

TEST_F(TwoClientTest, ARetriedMessageReachesThePeerOnce)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    dropTheLinks(a);
    const QString fp = q(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("later"))
                             .value_or(Json::object())
                             .value("fp", Json()));
    restoreTheLinks(a, b);
    ASSERT_TRUE(a.command(Json{{"cmd", "retry"}, {"chat", "ub"}, {"chatType", 0}, {"fp", fp.toStdString()}}));

    const QString markerFp = q(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("marker"))
                                   .value_or(Json::object())
                                   .value("fp", Json()));
    const Json s = expectState(
        b, QStringLiteral("ua"),
        [&](const Json &st) {
            return countWithFp(st, markerFp) == 1 && unreadOf(st, QStringLiteral("ua")) == 2;
        },
        "B has the marker behind the retried message, two unread");
    EXPECT_EQ(countWithFp(s, fp), 1);
    EXPECT_EQ(unreadOf(s, QStringLiteral("ua")), 2);
}

// --- The rows a chat screen lists ----------------------------------------------------------------------

namespace {

// The row of the message `fp` in a driver's "rows" answer, or null.
const Json *rowWithFp(const Json &rows, const QString &fp)
{
    for (const Json &row : rows) {
        if (row.value("fp", Json()) == Json(fp.toStdString()))
            return &row;
    }
    return nullptr;
}

bool hasArea(const Json &row, const char *area)
{
    for (const Json &a : row.value("areas", Json::array())) {
        if (a == Json(area))
            return true;
    }
    return false;
}

} // namespace

// Every kind of message a person makes, sent by A: B's chat lists it with its texts, and tapping it opens
// what it should (recorded instead of opened).
TEST_F(TwoClientTest, EveryUserMadeTypeFromAPeerShowsInItsRowAndItsTapOpensWhatItShould)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    struct Case {
        std::int64_t type;
        QString body;
        QString shown; // one text the row shows
        const char *area;
        QString call;
    };
    QList<Case> cases = {
        {0, QStringLiteral("看 https://example.com/x 吧"), QStringLiteral("看 https://example.com/x 吧"),
         "link", QStringLiteral("link(https://example.com/x)")},
        {1, QStringLiteral("https://example.com/p.jpg"), QString(), "image",
         QStringLiteral("viewer(https://example.com/p.jpg)")},
        {5,
         QStringLiteral(
             R"({"fileName":"报告.pdf","fileLength":"2048","fileUrl":"https://example.com/f.pdf"})"),
         QStringLiteral("报告.pdf"), "file", QStringLiteral("file(https://example.com/f.pdf)")},
        {6, QStringLiteral(R"({"videoUrl":"https://example.com/v.mp4","videoUrlCover":""})"), QString(),
         "video", QStringLiteral("video(https://example.com/v.mp4)")},
        {7, QStringLiteral(R"({"userId":"u7","nickName":"老张"})"), QStringLiteral("老张"), "card",
         QStringLiteral("profile(u7,2,-)")},
        {13,
         QStringLiteral(
             R"({"mode":2,"fromUserId":"ua","fromUserName":"Ann","toUserId":"ub","toUserName":"Bob",)"
             R"("type":4,"time":"00:42"})"),
         QString(), "call", QStringLiteral("call(ua,Ann,2)")},
        {14, QStringLiteral(R"({"name":"绿茶","price":"19.90","orderNo":"N1"})"), QStringLiteral("绿茶"),
         "order", QStringLiteral("shop")},
        {17,
         QStringLiteral(
             R"({"liveRoomTitle":"晚间直播","liveDescription":"聊聊天","liveRoomCode":"RC","liveRoomNo":"1"})"),
         QStringLiteral("晚间直播"), "live", QStringLiteral("live(RC,1)")},
        {18, QStringLiteral(R"({"id":7,"name":"短剧","episodes":20,"tags":"都市","playedCount":300})"),
         QStringLiteral("短剧"), "drama", QStringLiteral("drama")},
        {19, QStringLiteral(R"({"id":3,"name":"读书会","description":"每周一本"})"), QStringLiteral("读书会"),
         "circle", QStringLiteral("circle")},
    };
    QStringList fps;
    for (const Case &c : cases) {
        const std::optional<Json> sent = send(a, QStringLiteral("ub"), QStringLiteral("Bob"), c.body, c.type);
        ASSERT_TRUE(sent);
        ASSERT_TRUE(sent->value("written", false)) << c.type;
        fps << q(sent->value("fp", Json()));
    }
    // The desktop shows locations but does not compose them: A's phone would; the frame comes as the service
    // relays it.
    const QString locationFp = QStringLiteral("location-from-a-phone");
    const Json locationBody =
        Json{{"f", "ua"},
             {"t", "ub"},
             {"m", R"({"title":"人民广场","address":"上海市黄浦区","latitude":31.23,"longitude":121.47})"},
             {"ty", 8},
             {"nickName", "Ann"}};
    ASSERT_TRUE(im().sendData(connectionOf(QStringLiteral("ub")), QStringLiteral("ub"),
                              session(QStringLiteral("ua")), locationFp, 3, false,
                              QString::fromStdString(locationBody.dump())));
    cases.push_back({8, QString(), QStringLiteral(" 人民广场"), "location", QStringLiteral("map")});
    fps << locationFp;
    Json rows;
    ASSERT_TRUE(test_wait::until([&] {
        const std::optional<Json> answer = b.command(Json{{"cmd", "rows"}, {"chat", "ua"}, {"chatType", 0}});
        rows = answer ? answer->value("rows", Json::array()) : Json::array();
        for (const QString &fp : fps) {
            if (!rowWithFp(rows, fp))
                return false;
        }
        return true;
    })) << rows.dump();
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        SCOPED_TRACE(c.type);
        const Json *row = rowWithFp(rows, fps[i]);
        ASSERT_NE(row, nullptr);
        if (!c.shown.isEmpty()) {
            const Json texts = row->value("texts", Json::array());
            EXPECT_NE(std::find(texts.begin(), texts.end(), Json(c.shown.toStdString())), texts.end())
                << texts.dump();
        }
        ASSERT_TRUE(hasArea(*row, c.area)) << row->dump();
        // A peer's row never offers the retry mark.
        EXPECT_FALSE(hasArea(*row, "retry.mark"));
        const std::optional<Json> tapped = b.command(Json{{"cmd", "tapRow"},
                                                          {"chat", "ua"},
                                                          {"chatType", 0},
                                                          {"fp", fps[i].toStdString()},
                                                          {"area", c.area}});
        ASSERT_TRUE(tapped);
        EXPECT_EQ(tapped->value("calls", Json::array()), Json::array({c.call.toStdString()}))
            << tapped->dump();
    }
}

// With the link down an own text shows the retry mark; once the link is back, tapping the mark delivers it
// once and the mark goes.
TEST_F(TwoClientTest, AnUnsentTextShowsTheRetryMarkAndItsTapDeliversItOnce)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    dropTheLinks(a);
    const QString fp = q(send(a, QStringLiteral("ub"), QStringLiteral("Bob"), QStringLiteral("稍后再发"))
                             .value_or(Json::object())
                             .value("fp", Json()));
    auto rowOfA = [&] {
        const std::optional<Json> answer = a.command(Json{{"cmd", "rows"}, {"chat", "ub"}, {"chatType", 0}});
        const Json rows = answer ? answer->value("rows", Json::array()) : Json::array();
        const Json *row = rowWithFp(rows, fp);
        return row ? *row : Json();
    };
    ASSERT_TRUE(hasArea(rowOfA(), "retry.mark")) << rowOfA().dump();

    restoreTheLinks(a, b);
    ASSERT_TRUE(hasArea(rowOfA(), "retry.mark")) << rowOfA().dump();
    ASSERT_TRUE(a.command(Json{{"cmd", "tapRow"},
                               {"chat", "ub"},
                               {"chatType", 0},
                               {"fp", fp.toStdString()},
                               {"area", "retry.mark"}}));
    ASSERT_TRUE(test_wait::until([&] { return !hasArea(rowOfA(), "retry.mark"); })) << rowOfA().dump();
    const Json s = expectState(
        b, QStringLiteral("ua"), [&](const Json &st) { return countWithFp(st, fp) == 1; },
        "B has the retried message");
    EXPECT_EQ(countWithFp(s, fp), 1);
    int delivered = 0;
    for (const ImService::RecordedFrame &f : im().frames()) {
        if (f.frame && f.frame->fp == fp && f.frame->typeu == 3 &&
            f.frame->from == session(QStringLiteral("ua")))
            ++delivered;
    }
    EXPECT_EQ(delivered, 1);
}

// --- Delivery across a failing link ----------------------------------------------------------------------

TEST_F(TwoClientTest, AnOpenChatShowsWhatArrivedWhileItsLinkWasDownInOrderOnce)
{
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    const QString first = q(send(b, QStringLiteral("ua"), QStringLiteral("Ann"), QStringLiteral("before"))
                                .value_or(Json::object())
                                .value("fp", Json()));
    ASSERT_TRUE(a.command(Json{{"cmd", "open"}, {"chat", "ub"}, {"chatType", 0}}));
    expectState(
        a, QStringLiteral("ub"), [&](const Json &st) { return countWithFp(st, first) == 1; },
        "A's open chat has the first message");

    // Only A's link goes; B stays connected and writes three messages that the service stores.
    im().stopListening();
    im().abortConnection(connectionOf(QStringLiteral("ua")));
    expectState(
        a, QString(), [](const Json &s) { return !s.value("imConnected", true); }, "A notices the drop");
    QStringList fps;
    for (const char *text : {"one", "two", "three"}) {
        const std::optional<Json> sent =
            send(b, QStringLiteral("ua"), QStringLiteral("Ann"), QString::fromUtf8(text));
        ASSERT_TRUE(sent);
        fps << q(sent->value("fp", Json()));
    }
    MessageEndpoints &messages = MessageEndpoints::of(dev());
    ASSERT_TRUE(test_wait::until([&] {
        return std::all_of(fps.cbegin(), fps.cend(), [&](const QString &fp) { return messages.message(fp); });
    }));
    EXPECT_EQ(countWithFp(a.state(QStringLiteral("ub")), fps[0]), 0) << "nothing reached A meanwhile";

    im().resumeListening();
    const Json s = expectState(
        a, QStringLiteral("ub"),
        [&](const Json &st) {
            return std::all_of(fps.cbegin(), fps.cend(),
                               [&](const QString &fp) { return countWithFp(st, fp) == 1; });
        },
        "the three messages appear in A's open chat");
    // Newest first, once each, in the order B wrote them.
    std::vector<QString> order;
    for (const Json &m : messagesOf(s))
        order.push_back(q(m.value("fingerPrintOfProtocal", Json())));
    ASSERT_EQ(order.size(), 4u);
    EXPECT_EQ(order, (std::vector<QString>{fps[2], fps[1], fps[0], first}));
}

// Two clients writing 500 messages each while the service cuts their links every 2 to 8 seconds: every
// message is stored and shown sent, or shown failed; after the retries every message is stored once and
// shown once at the receiver (whose chat stays open the whole time) and in the sender's history.
TEST_F(TwoClientTest, UnderRandomLinkCutsEveryMessageIsStoredOnceAndShownOnce)
{
    constexpr int kEach = 500;
    constexpr int kIntervalMs = 40;
    E2eClient &a = client(QStringLiteral("ua"), QStringLiteral("Ann"));
    E2eClient &b = client(QStringLiteral("ub"), QStringLiteral("Bob"));
    im().setRecording(false); // a long run: frames are answered, not kept
    MessageEndpoints &messages = MessageEndpoints::of(dev());
    // B reads with the chat open, with a window that holds the whole run (a catch-up page after a cut would
    // otherwise trim B's oldest records, and the end reads every message without paging); A's chat with B
    // stays closed until the end.
    ASSERT_TRUE(b.command(Json{{"cmd", "window"}, {"records", 2 * kEach}}));
    ASSERT_TRUE(b.command(Json{{"cmd", "open"}, {"chat", "ua"}, {"chatType", 0}}));

    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    std::cout << "link cuts: seed " << seed << std::endl;
    int cuts = 0;
    QTimer cutter;
    cutter.setSingleShot(true);
    QObject::connect(&cutter, &QTimer::timeout, [&] {
        im().abortAll();
        ++cuts;
        cutter.start(int(random.bounded(2000, 8001)));
    });
    cutter.start(int(random.bounded(2000, 8001)));

    ASSERT_TRUE(a.command(Json{{"cmd", "burst"},
                               {"to", "ub"},
                               {"name", "Bob"},
                               {"count", kEach},
                               {"prefix", "a→b "},
                               {"intervalMs", kIntervalMs}}));
    ASSERT_TRUE(b.command(Json{{"cmd", "burst"},
                               {"to", "ua"},
                               {"name", "Ann"},
                               {"count", kEach},
                               {"prefix", "b→a "},
                               {"intervalMs", kIntervalMs}}));
    // A driver busy with its burst and the reconnects may answer late on a loaded machine; a late answer is
    // not a fault of delivery, so each poll waits up to a minute.
    auto delivery = [](E2eClient &c, const char *chat) {
        return c.command(Json{{"cmd", "delivery"}, {"chat", chat}}, 60000).value_or(Json::object());
    };
    const int bound = kEach * kIntervalMs * 4 + 60000;
    ASSERT_TRUE(test_wait::until(
        [&] {
            return delivery(a, "ub").value("burstDone", false) && delivery(b, "ua").value("burstDone", false);
        },
        bound));
    cutter.stop();
    // Every message has its answer: confirmed, or failed (a time-out or the lost link).
    ASSERT_TRUE(test_wait::until(
        [&] {
            return delivery(a, "ub").value("awaiting", Json::array()).empty() &&
                   delivery(b, "ua").value("awaiting", Json::array()).empty();
        },
        30000));
    expectState(
        a, QString(), [](const Json &s) { return s.value("imConnected", false); }, "A is up");
    expectState(
        b, QString(), [](const Json &s) { return s.value("imConnected", false); }, "B is up");

    struct Side {
        const char *name;
        E2eClient *client;
        const char *chat;
        QStringList burst;
        int failed = 0;
        int retried = 0;
    };
    Side sides[] = {{"A", &a, "ub", {}, 0, 0}, {"B", &b, "ua", {}, 0, 0}};
    for (Side &side : sides) {
        const Json d = delivery(*side.client, side.chat);
        for (const Json &fp : d.value("burst", Json::array()))
            side.burst << q(fp);
        EXPECT_EQ(side.burst.size(), kEach) << side.name;
        QSet<QString> failed;
        for (const Json &fp : d.value("failed", Json::array()))
            failed.insert(q(fp));
        side.failed = int(failed.size());
        // Shown sent means stored at the service.
        int sentButNotStored = 0;
        for (const QString &fp : side.burst)
            sentButNotStored += !failed.contains(fp) && !messages.message(fp) ? 1 : 0;
        EXPECT_EQ(sentButNotStored, 0) << side.name << ": messages shown sent that the service does not have";
    }

    // The retries, until nothing is left failed (the link no longer breaks).
    for (Side &side : sides) {
        for (int round = 0; round < 5; ++round) {
            const std::optional<Json> r = side.client->command(
                Json{{"cmd", "retryFailed"}, {"chat", side.chat}, {"chatType", 0}}, 30000);
            const int retried = r ? r->value("retried", 0) : 0;
            side.retried += retried;
            ASSERT_TRUE(test_wait::until(
                [&] { return delivery(*side.client, side.chat).value("awaiting", Json::array()).empty(); },
                30000));
            if (retried == 0 && delivery(*side.client, side.chat).value("failed", Json::array()).empty())
                break;
        }
        EXPECT_TRUE(delivery(*side.client, side.chat).value("failed", Json::array()).empty()) << side.name;
    }

    // At the service: each message once.
    int stored = 0;
    for (const Side &side : sides) {
        for (const QString &fp : side.burst)
            stored += messages.message(fp) ? 1 : 0;
    }
    EXPECT_EQ(stored, 2 * kEach);

    // B's chat was open throughout: it shows every message once, its own and A's, without paging.
    auto shownOnce = [&](const Json &state, const QStringList &fps, int *duplicates) {
        std::map<QString, int> counts;
        for (const Json &m : messagesOf(state))
            ++counts[q(m.value("fingerPrintOfProtocal", Json()))];
        int shown = 0;
        for (const QString &fp : fps) {
            shown += counts[fp] >= 1 ? 1 : 0;
            *duplicates += counts[fp] > 1 ? counts[fp] - 1 : 0;
        }
        return shown;
    };
    int duplicates = 0;
    const Json atB = expectState(
        b, QStringLiteral("ua"),
        [&](const Json &st) {
            int dup = 0;
            return shownOnce(st, sides[0].burst, &dup) == kEach;
        },
        "B's open chat shows all of A's messages");
    const int shownAtB = shownOnce(atB, sides[0].burst, &duplicates);
    shownOnce(atB, sides[1].burst, &duplicates);

    // A opens its chat at the end and pages back through the whole history, with a window that holds all
    // of it, so the end shows every message.
    ASSERT_TRUE(a.command(Json{{"cmd", "window"}, {"records", 2 * kEach}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "open"}, {"chat", "ub"}, {"chatType", 0}}));
    ASSERT_TRUE(a.command(Json{{"cmd", "loadAll"}, {"chat", "ub"}, {"chatType", 0}}, 60000));
    const Json atA = a.state(QStringLiteral("ub"));
    const int shownAtA = shownOnce(atA, sides[1].burst, &duplicates);
    shownOnce(atA, sides[0].burst, &duplicates);
    EXPECT_EQ(shownAtB, kEach);
    EXPECT_EQ(shownAtA, kEach);
    EXPECT_EQ(duplicates, 0);
    EXPECT_EQ(messagesOf(atB).size(), std::size_t(2 * kEach));
    EXPECT_EQ(messagesOf(atA).size(), std::size_t(2 * kEach));

    for (const Side &side : sides) {
        const Json c = delivery(*side.client, side.chat).value("counts", Json::object());
        std::cout << side.name << ": sent " << side.burst.size() << ", acknowledged "
                  << c.value("acknowledged", 0) << " (late " << c.value("lateAcknowledged", 0) << "), failed "
                  << side.failed << " (marks " << c.value("failed", 0) << "), retried " << side.retried
                  << std::endl;
    }
    std::cout << "link cuts " << cuts << ", stored " << stored << ", shown at B " << shownAtB
              << ", shown at A " << shownAtA << ", duplicates " << duplicates << std::endl;
}

// --- An idle client on a desktop without notification service or sound -------------------------------

namespace {

// A session bus of the test's own with nobody on it: every call to the notification server fails at once
// (no such name), and with no service folders nothing installed on the machine is started in its place.
class BareBus {
public:
    explicit BareBus(const QString &folder)
    {
        const QString config = folder + QStringLiteral("/bare-bus.conf");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:path=%1/bare-bus</listen>"
                       "<auth>EXTERNAL</auth><policy context=\"default\">"
                       "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                       "<allow own=\"*\"/></policy></busconfig>\n")
                       .arg(folder)
                       .toUtf8());
        file.close();
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                        QStringLiteral("--print-address=1")});
        test_wait::until(
            [&] {
                m_output += m_daemon.readAllStandardOutput();
                return m_output.contains('\n') || m_daemon.state() == QProcess::NotRunning;
            },
            10000);
    }
    ~BareBus()
    {
        if (m_daemon.state() == QProcess::NotRunning)
            return;
        m_daemon.terminate();
        if (!test_wait::until([&] { return m_daemon.state() == QProcess::NotRunning; }, 5000)) {
            m_daemon.kill();
            test_wait::until([&] { return m_daemon.state() == QProcess::NotRunning; }, 5000);
        }
    }
    BareBus(const BareBus &) = delete;
    BareBus &operator=(const BareBus &) = delete;

    // The bus's address; empty when the daemon did not come up.
    QString address() const { return QString::fromUtf8(m_output.left(m_output.indexOf('\n'))).trimmed(); }

private:
    QProcess m_daemon;
    QByteArray m_output;
};

int debugLineCount(const Json &state, const QString &prefix)
{
    int n = 0;
    const Json lines = state.value("debugLines", Json::object());
    for (auto it = lines.begin(); it != lines.end(); ++it) {
        if (QString::fromStdString(it.key()).startsWith(prefix))
            n += it.value().get<int>();
    }
    return n;
}

} // namespace

// A client left alone with its window inactive on a desktop whose notification service is missing or
// failing and which has no sound device. Messages arrive, every notification fails and so does the prompt
// sound where the machine cannot play one; the client then idles well past the idle release of the prompt
// player, the IM heartbeat ticking all along, and still answers, shows everything that came and takes the
// next message. (Its clock is moved by hand; the heartbeat runs fast instead.) A player made on such a
// machine took the process down at the first prompt (the media backend without its decoders).
TEST_F(TwoClientTest, AnIdleClientWhoseNoticesAllFailStaysUpAndShowsWhatArrived)
{
    struct Case {
        const char *name;
        bool bareBus;  // a bus without notification server, else none at all
        bool noOutput; // the playback plugin is told there is no output, else it asks the backend
    };
    const Case cases[] = {
        {"no session bus, no audio output", false, true},
        {"a bus without notification server, the machine's own sound", true, false},
    };
    constexpr int kHeartbeatMs = 50;
    constexpr int kIdleSeconds = 90;
    int round = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        const QString aUid = QStringLiteral("ia%1").arg(round);
        const QString bUid = QStringLiteral("ib%1").arg(round);
        std::unique_ptr<BareBus> bus;
        if (c.bareBus) {
            const QString busFolder = folder() + QStringLiteral("/bus-") + bUid;
            ASSERT_TRUE(QDir().mkpath(busFolder));
            bus = std::make_unique<BareBus>(busFolder);
            ASSERT_FALSE(bus->address().isEmpty()) << "dbus-daemon did not start";
        }
        E2eClient &a = client(aUid, QStringLiteral("Ann"));
        E2eClient &b = client(
            bUid, QStringLiteral("Bob"),
            [&](E2eClient &driver) {
                Json platform{{"cmd", "platform"},
                              {"notifications", "dbus"},
                              {"busAddress", bus ? bus->address().toStdString() : ""},
                              {"audio", "real"}};
                if (c.noOutput)
                    platform["audioOutput"] = false;
                ASSERT_TRUE(driver.command(platform));
                ASSERT_TRUE(driver.command(Json{{"cmd", "lifecycle"}, {"state", "inactive"}}));
                ASSERT_TRUE(driver.command(Json{{"cmd", "manualClock"}}));
            },
            Json{{"heartbeatMs", kHeartbeatMs}});

        // B's conversation sync after its link came up is over first, so that this case is about the failing
        // notices alone (a sync racing the first frames is the conversation list's own tests' case).
        expectState(
            b, QString(),
            [](const Json &st) { return st.value("synced", false) && !st.value("syncRunning", true); },
            "B's first conversation sync is done");
        QStringList fps;
        for (int i = 0; i < 3; ++i) {
            const std::optional<Json> sent =
                send(a, bUid, QStringLiteral("Bob"), QStringLiteral("idle %1").arg(i));
            ASSERT_TRUE(sent);
            fps << q(sent->value("fp", Json()));
        }
        Json s = expectState(
            b, aUid,
            [&](const Json &st) {
                return std::all_of(fps.cbegin(), fps.cend(),
                                   [&](const QString &fp) { return countWithFp(st, fp) == 1; }) &&
                       unreadOf(st, aUid) == 3 &&
                       debugLineCount(st, QStringLiteral("Local notification failed")) >= 3;
            },
            "B has the messages, and its notifications failed");
        EXPECT_EQ(s.value("notifications", Json::array()).size(), 0u);
        EXPECT_EQ(s.value("sounds", -1), 0) << "the fakes were replaced";

        // About a minute and a half of idling, a second at a time, while the heartbeat runs.
        const int keepAlivesBefore = int(im().framesOfType(Protocol::kKeepAlive, connectionOf(bUid)).size());
        for (int second = 0; second < kIdleSeconds; ++second) {
            const std::optional<Json> moved = b.command(Json{{"cmd", "advance"}, {"ms", 1000}});
            ASSERT_TRUE(moved) << "B stopped answering after " << second << " s";
            if (second % 10 == 9) {
                const int wanted = keepAlivesBefore + (second + 1) / 10;
                ASSERT_TRUE(test_wait::until([&] {
                    return int(im().framesOfType(Protocol::kKeepAlive, connectionOf(bUid)).size()) >= wanted;
                })) << "B's heartbeat stopped";
            }
        }
        const std::optional<Json> moved = b.command(Json{{"cmd", "advance"}, {"ms", 0}});
        ASSERT_TRUE(moved);
        EXPECT_GE(moved->value("now", std::int64_t(0)), std::int64_t(kIdleSeconds) * 1000);

        // Still up: it shows what came, and the next message too.
        const std::optional<Json> next =
            send(a, bUid, QStringLiteral("Bob"), QStringLiteral("after the idle minute"));
        ASSERT_TRUE(next);
        fps << q(next->value("fp", Json()));
        s = expectState(
            b, aUid,
            [&](const Json &st) {
                return std::all_of(fps.cbegin(), fps.cend(),
                                   [&](const QString &fp) { return countWithFp(st, fp) == 1; }) &&
                       unreadOf(st, aUid) == 4 &&
                       debugLineCount(st, QStringLiteral("Local notification failed")) >= 4;
            },
            "B shows all four messages after idling, and the fourth notification failed too");
        EXPECT_TRUE(s.value("imConnected", false));
        EXPECT_EQ(messagesOf(s).size(), 4u);
        EXPECT_EQ(q(findSession(s, aUid)->value("message", Json())), QStringLiteral("after the idle minute"));
        EXPECT_GE(debugLineCount(s, QStringLiteral("Local notification failed")), 4);
        if (c.noOutput)
            EXPECT_GE(debugLineCount(s, QStringLiteral("播放消息提示音失败")), 1) << "no prompt sound failed";
    }
}

// Waits until the contacts tab of `c` (the driver's "contacts" answer) satisfies `holds`; answers the last
// answer.
Json contactsWhen(E2eClient &c, const std::function<bool(const Json &)> &holds, const char *what)
{
    return two_client::answerWhen(c, Json{{"cmd", "contacts"}}, holds, what);
}

// The badge of the contacts list's row `key`, -1 for none (or no such row).
int contactsRowDot(const Json &contacts, const QString &key)
{
    for (const Json &row : contacts.value("rows", Json::array())) {
        if (q(row.value("key", Json())) == key)
            return row.value("dot", Json()).is_number_integer() ? row["dot"].get<int>() : -1;
    }
    return -1;
}

bool contactsListRow(const Json &contacts, const QString &key)
{
    for (const Json &row : contacts.value("rows", Json::array())) {
        if (q(row.value("key", Json())) == key)
            return true;
    }
    return false;
}

QString contactsDetailTop(const Json &contacts)
{
    const Json detail = contacts.value("detail", Json::array());
    return detail.empty() ? QString() : q(detail.back());
}

bool contactsRequestListed(const Json &contacts, const QString &uid)
{
    const Json requests = contacts.value("requests", Json());
    return requests.is_array() &&
           std::any_of(requests.begin(), requests.end(), [&](const Json &r) { return q(r) == uid; });
}

// Two new users become friends the way they would, each in the home shell's contacts tab: A chooses
// "添加朋友" in the "+" menu, types B's phone number (with blanks around it), presses "搜索", sees B's
// profile, presses "添加为好友" and "发送". B's rail badge and its 新的朋友 row show 1; B opens 新的朋友,
// sees A's request and refuses it: a second later neither lists the other. A goes back to the search and
// asks again; B accepts, and after B's reloads a second later each contacts list shows the other.
TEST_F(TwoClientTest, AFriendRequestFoundByPhoneIsRefusedThenAccepted)
{
    const QString aUid = QStringLiteral("fa");
    const QString bUid = QStringLiteral("fb");
    const auto phoneOf = [this](const QString &uid) {
        return AccountEndpoints::of(dev()).account(uid)->phone;
    };
    // A new user's record carries the phone number the account was made with (the service makes the
    // account first, then the client signs in with the record).
    Json aSignin = Json::object();
    Json bSignin = Json::object();
    E2eClient &a = client(
        aUid, QStringLiteral("Ann"), [&](E2eClient &) { aSignin["phone"] = phoneOf(aUid).toStdString(); },
        aSignin);
    E2eClient &b = client(
        bUid, QStringLiteral("Bea"),
        [&](E2eClient &c) {
            bSignin["phone"] = phoneOf(bUid).toStdString();
            c.command(Json{{"cmd", "manualClock"}});
        },
        bSignin);
    const QString bPhone = phoneOf(bUid);
    ContactEndpoints &contacts = ContactEndpoints::of(dev());
    contacts.addUser(Json{{"user_uid", aUid}, {"nickname", "Ann"}, {"phone", phoneOf(aUid)}});
    contacts.addUser(Json{{"user_uid", bUid}, {"nickname", "Bea"}, {"phone", bPhone}});
    for (E2eClient *c : {&a, &b}) {
        ASSERT_TRUE(c->command(Json{{"cmd", "openHomeShell"}}));
        ASSERT_TRUE(c->command(Json{{"cmd", "railPress"}, {"button", "contacts"}}));
        contactsWhen(
            *c,
            [](const Json &s) {
                return s.value("current", false) && s.value("addMenu", false) &&
                       s.value("rows", Json::array()).size() == 4;
            },
            "the contacts tab shows its four shortcut rows and the \"+\"");
    }
    const QString newFriendsRow = QStringLiteral("path:/newfriends");

    for (const bool accept : {false, true}) {
        SCOPED_TRACE(accept ? "accept" : "refuse");
        if (!accept) {
            ASSERT_TRUE(a.command(Json{{"cmd", "contactsMenu"}, {"label", "添加朋友"}}));
        } else {
            // Back from B's profile to the search, whose button comes back once the profile closed.
            ASSERT_TRUE(a.command(Json{{"cmd", "contactsBack"}}));
        }
        contactsWhen(
            a,
            [](const Json &s) {
                return contactsDetailTop(s) == QStringLiteral("AddFriends") && !s.value("searching", true);
            },
            "A's detail pane shows the search, ready");
        ASSERT_TRUE(a.command(Json{{"cmd", "type"},
                                   {"placeholder", "搜索手机号、账号"},
                                   {"text", " " + bPhone.toStdString() + " "}}));
        ASSERT_TRUE(a.command(Json{{"cmd", "click"}, {"label", "搜索"}}));
        contactsWhen(
            a, [](const Json &s) { return contactsDetailTop(s) == QStringLiteral("FriendInfo"); },
            "A sees B's profile");
        ASSERT_TRUE(a.command(Json{{"cmd", "click"}, {"label", "添加为好友"}}));
        contactsWhen(
            a, [](const Json &s) { return contactsDetailTop(s) == QStringLiteral("AddFriendConfirm"); },
            "A fills in the request");
        ASSERT_TRUE(a.command(Json{{"cmd", "click"}, {"label", "发送"}}));
        contactsWhen(
            a, [](const Json &s) { return contactsDetailTop(s) == QStringLiteral("FriendInfo"); },
            "the request page closes");
        expectState(
            a, QString(), [](const Json &s) { return toasted(s, "操作成功"); }, "A is told it went out");
        ASSERT_TRUE(test_wait::until([&] { return sentBy(aUid, 5).size() == (accept ? 2 : 1); }));

        contactsWhen(
            b,
            [&](const Json &s) {
                return s.value("railBadge", 0) == 1 && contactsRowDot(s, newFriendsRow) == 1;
            },
            "B's rail badge and its new-friends row show the request");
        ASSERT_TRUE(b.command(Json{{"cmd", "contactsRow"}, {"key", newFriendsRow.toStdString()}}));
        contactsWhen(
            b, [&](const Json &s) { return contactsRequestListed(s, aUid); }, "B's new friends list A");
        ASSERT_TRUE(b.command(Json{{"cmd", "contactsRequest"},
                                   {"uid", aUid.toStdString()},
                                   {"button", accept ? "agree" : "refuse"}}));
        contactsWhen(
            b, [&](const Json &s) { return !contactsRequestListed(s, aUid); },
            "the answered request leaves B's list");
        ASSERT_TRUE(test_wait::until([&] { return contacts.pendingRequestsFor(bUid).isEmpty(); }));
        EXPECT_TRUE(test_wait::until([&] { return sentBy(bUid, accept ? 8 : 9).size() == 1; }));
        ASSERT_TRUE(b.command(Json{{"cmd", "advance"}, {"ms", 1000}}));
        contactsWhen(
            b,
            [&](const Json &s) {
                return contactsListRow(s, QStringLiteral("user:") + aUid) == accept &&
                       s.value("railBadge", -1) == 0 && contactsRowDot(s, newFriendsRow) == -1;
            },
            "B's reloads a second later");
        contactsWhen(
            a, [&](const Json &s) { return contactsListRow(s, QStringLiteral("user:") + bUid) == accept; },
            "A's contacts list");
        // B closes the page; the next request is read when it opens again.
        ASSERT_TRUE(b.command(Json{{"cmd", "contactsBack"}}));
        contactsWhen(
            b, [](const Json &s) { return contactsDetailTop(s) == QStringLiteral("QLabel"); },
            "B's detail pane shows its placeholder");
    }
    EXPECT_TRUE(contacts.refusedFrames().isEmpty())
        << contacts.refusedFrames().join(QLatin1Char('\n')).toStdString();
}

} // namespace two_client_messaging_test
