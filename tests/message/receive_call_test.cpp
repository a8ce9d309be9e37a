#include "tests/message/receive_test_fixture.h"

#include <QSignalSpy>

#include "app/router/navigator.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_vm.h"

namespace receive_call_test {

namespace {

using namespace receive_test;

const QString kRefusal = QStringLiteral("{msg:拒绝}");

CallEntity callRecord(const QString &from, const QString &to, const QString &chanId = QStringLiteral("ch-1"),
                      const QString &callerName = QStringLiteral("小林"))
{
    CallEntity call;
    call.mode = 2;
    call.fromUserId = from;
    call.fromUserName = callerName;
    call.toUserId = to;
    call.toUserName = QStringLiteral("Me");
    call.chanId = chanId;
    return call;
}

class ReceiveCallTest : public ReceiveTest {
protected:
    static VideoChatVM &calls() { return VideoChatVM::instance(); }
    static int drops(const QString &reason)
    {
        return int(diagnosticsLog().count(QStringLiteral("im.frame.dropped %1\n").arg(reason)));
    }
};

TEST_F(ReceiveCallTest, TheCallKnowsThePeerAndTheRoomOfTheCallItRuns)
{
    QSignalSpy disposed(&calls(), &VideoChatVM::callDisposed);
    struct Case {
        const char *name;
        bool isCaller;
        QString peer;
    };
    const Case cases[] = {{"as the callee", false, QStringLiteral("p1")},
                          {"as the caller", true, QStringLiteral("me")}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        startCall(callRecord(QStringLiteral("p1"), QStringLiteral("me")), c.isCaller);
        EXPECT_TRUE(calls().callInProgress());
        EXPECT_EQ(calls().isCaller(), c.isCaller);
        EXPECT_EQ(calls().peerId(), c.peer);
        EXPECT_EQ(calls().roomId(), QStringLiteral("ch-1"));

        endCall();
        EXPECT_FALSE(calls().callInProgress());
        EXPECT_FALSE(calls().call().has_value());
        EXPECT_TRUE(calls().peerId().isEmpty());
        EXPECT_TRUE(calls().roomId().isEmpty());
    }
    EXPECT_EQ(disposed.count(), 2);

    // A line marked busy without a call has no peer.
    calls().setCallInProgress(true);
    EXPECT_TRUE(calls().peerId().isEmpty());
    calls().setCallInProgress(false);
}

// The refusal frame ends the call only when the call's peer sends it; anyone else's is dropped with a
// diagnostics line and the call goes on.
TEST_F(ReceiveCallTest, ARefusalEndsTheCallOnlyWhenItsPeerSendsIt)
{
    struct Case {
        const char *name;
        bool isCaller;
        QString sender;
        bool ends;
    };
    const QString p1 = QStringLiteral("p1");
    const Case cases[] = {
        {"callee, from the caller", false, session(p1), true},
        {"callee, from the caller's phone", false, QStringLiteral("android_p1"), true},
        {"caller, from the callee", true, session(p1), true},
        {"callee, from a third user", false, session(QStringLiteral("p2")), false},
        {"callee, from a user whose id ends like the peer's", false, QStringLiteral("desktop_x_p1"), false},
        {"callee, from my own other session", false, QStringLiteral("android_me"), false},
        {"caller, from the service", true, kService, false},
        {"callee, without a sender", false, QString(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CallEntity call = c.isCaller ? callRecord(kMe, p1) : callRecord(p1, kMe);
        startCall(call, c.isCaller);
        const int dropsBefore = drops(QStringLiteral("typeu18.senderNotPeer"));

        receive(18, c.sender, kRefusal);

        EXPECT_EQ(calls().callInProgress(), !c.ends);
        EXPECT_EQ(drops(QStringLiteral("typeu18.senderNotPeer")), dropsBefore + (c.ends ? 0 : 1));
        if (!c.ends) {
            EXPECT_EQ(calls().peerId(), p1) << "the call goes on with its peer";
            EXPECT_EQ(calls().roomId(), QStringLiteral("ch-1"));
        }
        endCall();
    }

    // Without a call a refusal changes nothing and is not worth a line, whoever sends it.
    const QString before = diagnosticsLog();
    receive(18, session(QStringLiteral("p2")), kRefusal);
    EXPECT_FALSE(calls().callInProgress());
    EXPECT_EQ(diagnosticsLog().count(QStringLiteral("im.frame.dropped")),
              before.count(QStringLiteral("im.frame.dropped")));
}

// An incoming call: its caller becomes the peer. While it runs, the line is busy: another caller's
// invitation is dropped without a screen, a notification or a reply, and the call goes on; the caller's
// refusal still ends it, a third user's does not.
TEST_F(ReceiveCallTest, DuringAnIncomingCallTheLineIsBusyAndOnlyTheCallerCanEndIt)
{
    Navigator root;
    root.setRoot(true);
    app_state::setLifecycleState(AppLifecycleState::paused);
    const QString p1 = QStringLiteral("p1");
    const QString p2 = QStringLiteral("p2");

    receive(17, session(p1), callRecord(p1, kMe).toJsonText());
    ASSERT_TRUE(calls().callInProgress());
    EXPECT_EQ(calls().peerId(), p1);
    EXPECT_FALSE(calls().isCaller());
    EXPECT_EQ(calls().roomId(), QStringLiteral("ch-1"));
    ASSERT_TRUE(test_wait::until([&] { return notifications() == 1; }));
    dev().clearRequests();

    const int busyBefore = drops(QStringLiteral("typeu17.callInProgress"));
    receive(17, session(p2),
            callRecord(p2, kMe, QStringLiteral("ch-2"), QStringLiteral("busy")).toJsonText());
    EXPECT_EQ(drops(QStringLiteral("typeu17.callInProgress")), busyBefore + 1);
    ASSERT_TRUE(CallWaitingService::instance().incomingCall().has_value());
    EXPECT_EQ(CallWaitingService::instance().incomingCall()->chanId, QStringLiteral("ch-1"));
    EXPECT_EQ(calls().peerId(), p1);
    EXPECT_EQ(calls().roomId(), QStringLiteral("ch-1"));
    EXPECT_EQ(dev().requests().size(), 0) << "no reply of any kind";

    receive(18, session(p2), kRefusal);
    EXPECT_TRUE(calls().callInProgress());
    EXPECT_EQ(calls().peerId(), p1);

    receive(18, session(p1), kRefusal);
    EXPECT_FALSE(calls().callInProgress());
    EXPECT_FALSE(CallWaitingService::instance().incomingCall().has_value());

    // The line is free again: the other caller's next invitation is presented. The notifications: the
    // first call and this one, none for the busy line.
    receive(17, session(p2),
            callRecord(p2, kMe, QStringLiteral("ch-3"), QStringLiteral("later")).toJsonText());
    EXPECT_EQ(calls().peerId(), p2);
    EXPECT_EQ(calls().roomId(), QStringLiteral("ch-3"));
    ASSERT_TRUE(test_wait::until([&] {
        return notifications() > 0 && fakes.notifications->shown.back().title == QStringLiteral("later");
    }));
    ASSERT_EQ(notifications(), 2);
    EXPECT_EQ(fakes.notifications->shown.front().title, QStringLiteral("小林"));
}

} // namespace

} // namespace receive_call_test
