#include <gtest/gtest.h>

#include "devservice/call_endpoints.h"
#include "devservice/message_endpoints.h"
#include "tests/e2e/two_client_fixture.h"
#include "tests/support/e2e_client.h"
#include "tests/support/wait_until.h"

namespace call_waiting_two_client_test {

using namespace two_client;

const QString kA = QStringLiteral("ua");
const QString kB = QStringLiteral("ub");
const QString kC = QStringLiteral("uc");

const Json &callOf(const Json &state)
{
    static const Json kNone = Json::object();
    const auto it = state.find("call");
    return it == state.end() ? kNone : *it;
}

std::int64_t screensOf(const Json &state)
{
    return callOf(state).value("screens", std::int64_t(-1));
}

class CallWaitingTwoClientTest : public TwoClientTest {
protected:
    // A window for the call screen and a media backend: a desktop that cannot run calls puts no invitation
    // up, which would make every "nothing shown" below hold for the wrong reason.
    static void readyForCalls(E2eClient &callee)
    {
        callee.command(Json{{"cmd", "mountWindow"}});
        const Json media = callee.command(Json{{"cmd", "callMedia"}}).value_or(Json::object());
        ASSERT_TRUE(media.value("available", false)) << media.dump();
    }

    std::optional<Json> invite(E2eClient &caller, const QString &to, const QString &chanId,
                               std::int64_t mode = 2, const Json &extra = Json::object())
    {
        Json command{{"cmd", "callInvite"},
                     {"to", to.toStdString()},
                     {"toName", "Bob"},
                     {"mode", mode},
                     {"chanId", chanId.toStdString()}};
        command.update(extra);
        return caller.command(command);
    }

    int latestRequests()
    {
        return int(dev().requestsFor(QStringLiteral("io-im/api/call/waiting/latest")).size());
    }

    QList<MessageEndpoints::Delivery> callFramesTo(const QString &uid)
    {
        QList<MessageEndpoints::Delivery> out;
        for (const MessageEndpoints::Delivery &d : MessageEndpoints::of(dev()).deliveriesTo(uid)) {
            if (d.frame.typeu == CallEndpoints::kInvite || d.frame.typeu == CallEndpoints::kRefuse)
                out << d;
        }
        return out;
    }
};

// A's waiting record and invitation reach B, whose window opens the call screen showing A.
TEST_F(CallWaitingTwoClientTest, AnInvitationOpensTheCallScreenWithTheCallersName)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    readyForCalls(b);

    const std::optional<Json> sent = invite(a, kB, QStringLiteral("ch-ab"), 1);
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->value("written", false));

    const Json s = expectState(
        b, QString(), [](const Json &st) { return screensOf(st) == 1; }, "B's call screen opens");
    const Json &call = callOf(s);
    EXPECT_EQ(q(call.value("title", Json())), QStringLiteral("Ann"));
    EXPECT_EQ(q(call.value("status", Json())), QStringLiteral("邀请您语音通话..."));
    EXPECT_EQ(q(call.value("peer", Json())), kA);
    EXPECT_EQ(q(call.value("chanId", Json())), QStringLiteral("ch-ab"));
    EXPECT_TRUE(call.value("inProgress", false));

    // The record the service keeps, and the frame as it reached B: from A's session.
    const QList<CallEndpoints::Waiting> &records = CallEndpoints::of(dev()).records();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.front().record.value("fromUserId", ""), "ua");
    EXPECT_EQ(records.front().record.value("toUserId", ""), "ub");
    const QList<MessageEndpoints::Delivery> frames = callFramesTo(kB);
    ASSERT_EQ(frames.size(), 1);
    EXPECT_EQ(frames.front().frame.from, session(kA));
}

// B was signed out while A called: the frame reached nobody, the record waits; B's sign-in presents it,
// once, however often the check runs again.
TEST_F(CallWaitingTwoClientTest, ACallPlacedWhileSignedOutIsPresentedOnceAtSignIn)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    const std::optional<Json> sent = invite(a, kB, QStringLiteral("ch-away"));
    ASSERT_TRUE(sent);
    ASSERT_TRUE(test_wait::until([&] { return CallEndpoints::of(dev()).records().size() == 1; }));
    EXPECT_TRUE(callFramesTo(kB).isEmpty());

    E2eClient &b = client(kB, QStringLiteral("Bob"));
    readyForCalls(b);
    b.command(Json{{"cmd", "loginCallCheck"}});
    const Json s = expectState(
        b, QString(), [](const Json &st) { return screensOf(st) == 1; }, "B's call screen opens");
    EXPECT_EQ(q(callOf(s).value("title", Json())), QStringLiteral("Ann"));
    EXPECT_EQ(q(callOf(s).value("status", Json())), QStringLiteral("邀请您视频通话..."));
    EXPECT_EQ(latestRequests(), 1);

    b.command(Json{{"cmd", "loginCallCheck"}});
    const Json again = b.command(Json{{"cmd", "state"}}).value_or(Json::object());
    EXPECT_EQ(screensOf(again), 1);
    EXPECT_FALSE(callOf(again).value("checking", true));
    EXPECT_EQ(latestRequests(), 1) << "a busy line does not ask again";
}

// C's invitation naming A as the caller is refused at the service; B sees nothing of it.
TEST_F(CallWaitingTwoClientTest, AForgedInvitationIsRefusedAtTheService)
{
    client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    E2eClient &c = client(kC, QStringLiteral("Cal"));
    readyForCalls(b);

    const std::optional<Json> sent =
        invite(c, kB, QStringLiteral("ch-forged"), 2,
               Json{{"fromUserId", "ua"}, {"fromUserName", "Ann"}, {"record", false}});
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->value("written", false));
    const MessageEndpoints &messages = MessageEndpoints::of(dev());
    const auto refusedInvitation = [&] {
        for (const MessageEndpoints::Refusal &r : messages.refusals()) {
            if (r.frame.typeu == CallEndpoints::kInvite)
                return std::optional<QString>(r.reason);
        }
        return std::optional<QString>();
    };
    ASSERT_TRUE(test_wait::until([&] { return refusedInvitation().has_value(); }));
    EXPECT_EQ(refusedInvitation(), QStringLiteral("invitation from another user"));

    // A message C sends after it arrives at B; by then a relayed invitation would have too.
    ASSERT_TRUE(send(c, kB, QStringLiteral("Bob"), QStringLiteral("hi")));
    const Json s = expectState(
        b, QString(), [](const Json &st) { return unreadOf(st, kC) >= 1; }, "C's message reaches B");
    EXPECT_EQ(screensOf(s), 0);
    EXPECT_FALSE(callOf(s).value("inProgress", true));
    EXPECT_TRUE(callFramesTo(kB).isEmpty());
}

// B is in a room: A's invitation reaches B and is dropped there, and nothing goes back to A.
TEST_F(CallWaitingTwoClientTest, AnInvitationToAUserInARoomIsDroppedWithoutAReply)
{
    E2eClient &a = client(kA, QStringLiteral("Ann"));
    E2eClient &b = client(kB, QStringLiteral("Bob"));
    readyForCalls(b);
    b.command(Json{{"cmd", "room"}, {"active", true}});

    ASSERT_TRUE(invite(a, kB, QStringLiteral("ch-room")));
    ASSERT_TRUE(test_wait::until([&] { return callFramesTo(kB).size() == 1; }));
    ASSERT_TRUE(send(a, kB, QStringLiteral("Bob"), QStringLiteral("在吗")));
    const Json s = expectState(
        b, QString(), [](const Json &st) { return unreadOf(st, kA) >= 1; }, "A's message reaches B");
    EXPECT_EQ(screensOf(s), 0);
    EXPECT_FALSE(callOf(s).value("inProgress", true));
    EXPECT_TRUE(callOf(s).value("room", false));
    EXPECT_TRUE(sentBy(kB, CallEndpoints::kInvite).isEmpty());
    EXPECT_TRUE(sentBy(kB, CallEndpoints::kRefuse).isEmpty());
    EXPECT_TRUE(callFramesTo(kA).isEmpty());
}

} // namespace call_waiting_two_client_test
