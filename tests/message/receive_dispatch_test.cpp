/*
 * Feeds frames of different type numbers into the receive path and checks the effect of each
 * through public state, recorded service requests, notifications or the toast. A table handles the
 * types that need little setup, while separate tests take those that depend on a page stack, the
 * app's lifecycle state, an event subscriber or who sent the frame. Much of the state sits in
 * singletons that outlive a single case, so the loops clear requests, end calls and close the open
 * chat between cases. Effects that may land after the receive call returns are waited for before
 * they are compared.
 */
#include "tests/message/receive_test_fixture.h"

#include <QDebug>

#include <functional>

#include "app/event/black_refresh_event.h"
#include "app/event/event_bus.h"
#include "app/main.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_vm.h"
#include "tests/support/scoped_env.h"
#include "l10n/s.h"

namespace receive_dispatch_test {

namespace {

using namespace receive_test;

// Service paths used to count requests. A reload is judged by the request it sends, not by the
// data that comes back.
constexpr const char *kFriendList = "io-im/api/friends/queryFriendsList";
constexpr const char *kFriendRequests = "io-im/api/friends/getOfflineFriendsRequest";
constexpr const char *kInteractionCounters = "io-note/api/post/getUnreadMessageNumber";
constexpr const char *kClearBothSides = "io-im/api/cloudMessagesRecord/clearMessages";
constexpr const char *kDeleteConversation = "io-im/api/cloudMessagesRecord/setMessagesDeletedStatus";

class ReceiveDispatchTest : public ReceiveTest {
protected:
    // Builds an invitation with the call entity's own serializer, so the handler parses the format
    // the entity writes. The caller's name set here is the title the notification check expects,
    // and the default channel id is the one expected on the opened call.
    static QString callText(const QString &from, std::int64_t mode,
                            const QString &chanId = QStringLiteral("ch-1"))
    {
        CallEntity call;
        call.mode = mode;
        call.fromUserId = from;
        call.fromUserName = QStringLiteral("小林");
        call.toUserId = kMe;
        call.toUserName = QStringLiteral("Me");
        call.chanId = chanId;
        return call.toJsonText();
    }
};

// What each typeu does, observed where it lands: the conversation list, the message store, the call state,
// the event bus and the requests the reloads send to the service.
TEST_F(ReceiveDispatchTest, EachTypeuReachesItsHandler)
{
    struct Case {
        const char *name;
        std::int64_t typeu;
        QString from;
        QString content;
        // Optional: a case without setup passes {}, which gives an empty function that the loop
        // tests for. The check below is called without such a test, so every case has to supply
        // one; calling an empty std::function throws.
        std::function<void(ReceiveDispatchTest &)> arrange;
        std::function<void(ReceiveDispatchTest &)> check;
    };
    const QString p1 = QStringLiteral("p1");
    const Case cases[] = {
        {"1: ignored",
         1,
         kService,
         QStringLiteral("{}"),
         {},
         [](ReceiveDispatchTest &t) {
             EXPECT_TRUE(t.sessions().sessionList().isEmpty());
             EXPECT_EQ(t.dev().requests().size(), 0);
         }},
        {"2: ignored",
         2,
         kService,
         QStringLiteral("x"),
         {},
         [](ReceiveDispatchTest &t) { EXPECT_EQ(t.dev().requests().size(), 0); }},
        {"unknown typeu: ignored",
         77,
         kService,
         QStringLiteral("{}"),
         {},
         [](ReceiveDispatchTest &t) {
             EXPECT_TRUE(t.sessions().sessionList().isEmpty());
             EXPECT_EQ(t.dev().requests().size(), 0);
         }},
        {"7: friend requests reloaded",
         7,
         kService,
         QString(),
         {},
         [](ReceiveDispatchTest &t) {
             EXPECT_TRUE(test_wait::until([&] { return t.requestsTo(kFriendRequests) == 1; }));
             // Types 7 and 8 each check that the other's request was not sent, which catches
             // swapped handlers or one that reloads both lists.
             EXPECT_EQ(t.requestsTo(kFriendList), 0);
         }},
        {"8: friend list reloaded",
         8,
         kService,
         QString(),
         {},
         [](ReceiveDispatchTest &t) {
             EXPECT_TRUE(test_wait::until([&] { return t.requestsTo(kFriendList) == 1; }));
             EXPECT_EQ(t.requestsTo(kFriendRequests), 0);
         }},
        {"10: friend list reloaded",
         10,
         kService,
         QString(),
         {},
         [](ReceiveDispatchTest &t) {
             EXPECT_TRUE(test_wait::until([&] { return t.requestsTo(kFriendList) == 1; }));
         }},
        {"65: interaction counters reloaded",
         65,
         kService,
         QString(),
         {},
         [](ReceiveDispatchTest &t) {
             EXPECT_TRUE(test_wait::until([&] { return t.requestsTo(kInteractionCounters) == 1; }));
         }},
        // A call with nobody known as its peer: no session may end it.
        {"18: refused for a call without a known peer", 18, session(p1), QStringLiteral("{msg:拒绝}"),
         [](ReceiveDispatchTest &) { VideoChatVM::instance().setCallInProgress(true); },
         [](ReceiveDispatchTest &) {
             EXPECT_TRUE(VideoChatVM::instance().callInProgress());
             EXPECT_TRUE(diagnosticsLog().contains(QStringLiteral("im.frame.dropped typeu18.senderNotPeer")));
             // The refused frame left the call running, so it has to be ended here before the next
             // case starts a call of its own.
             endCall();
         }},
        {"18: the peer ends the current call", 18, session(p1), QStringLiteral("{msg:拒绝}"),
         [](ReceiveDispatchTest &) {
             // Here p1 is the caller and the signed-in user the callee, so the session that sends
             // the refusal belongs to the other side of the call. The previous case only set the
             // flag and had no such peer to match.
             CallEntity call;
             call.fromUserId = QStringLiteral("p1");
             call.toUserId = kMe;
             call.chanId = QStringLiteral("ch-9");
             startCall(call, false);
         },
         [](ReceiveDispatchTest &) { EXPECT_FALSE(VideoChatVM::instance().callInProgress()); }},
        {"51: the group's conversation is renamed",
         51,
         kService,
         QStringLiteral(R"({"gid":"g1","nnewGroupName":"新名字"})"),
         {},
         [](ReceiveDispatchTest &t) {
             // No earlier case touches g1, so the rename itself has to create the conversation,
             // and with the group chat type.
             const auto row = t.conversation(QStringLiteral("g1"));
             ASSERT_TRUE(row.has_value());
             EXPECT_EQ(row->nickName, QStringLiteral("新名字"));
             EXPECT_EQ(row->chatType, 2);
         }},
        {"53: pending join requests counted",
         53,
         kService,
         QStringLiteral(R"({"groupId":"g2","notifyCount":3})"),
         {},
         [](ReceiveDispatchTest &t) {
             const auto row = t.conversation(QStringLiteral("g2"));
             ASSERT_TRUE(row.has_value());
             EXPECT_EQ(row->joinVerifyCount, 3);
         }},
        {"56: the peer's two-way clear", 56, session(p1), p1,
         [](ReceiveDispatchTest &t) {
             // Handling this frame sends a request to the service, so the reply is set up before
             // the frame arrives. The record added next is what the clear has to remove.
             t.dev().setReply(QString::fromLatin1(kClearBothSides), DevService::plainReply(10000, nullptr));
             t.chat().addMessage(ChatRecord::fromJson(Json{{"fingerPrintOfProtocal", "old"}, {"date", 1}}),
                                 QStringLiteral("p1"), 0);
         },
         [](ReceiveDispatchTest &t) {
             EXPECT_TRUE(test_wait::until([&] { return t.recordCount(QStringLiteral("p1")) == 0; }));
             EXPECT_EQ(t.requestsTo(kClearBothSides), 1);
         }},
        {"63: an illegal message leaves the open chat", 63, kService, QStringLiteral("bad-fp"),
         [](ReceiveDispatchTest &t) {
             // The frame carries only a fingerprint and names no conversation. The chat with p1 is
             // therefore made the open one, and its record gets the same fingerprint as the frame.
             t.chat().setTargetId(QStringLiteral("p1"), 0);
             t.chat().addMessage(ChatRecord::fromJson(Json{{"fingerPrintOfProtocal", "bad-fp"}, {"date", 1}}),
                                 QStringLiteral("p1"), 0);
         },
         [](ReceiveDispatchTest &t) { EXPECT_EQ(t.recordCount(QStringLiteral("p1")), 0); }},
        {"64: a group avatar's stamp", 64, kService,
         QStringLiteral(R"({"gId":"g3","avatarUpdateTime":"777"})"),
         [](ReceiveDispatchTest &) {
             // The group is registered first, so the frame meets a known g3 whose stamp can be
             // read back by id.
             GroupInfoEntity group;
             group.g_id = QStringLiteral("g3");
             GroupVm::instance().updateGroupInfoByGroupInfoEntity(group);
         },
         [](ReceiveDispatchTest &) {
             EXPECT_EQ(GroupVm::instance().queryGroupAvatarUpdateTime(QStringLiteral("g3")),
                       QStringLiteral("777"));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange)
            c.arrange(*this);
        // Cleared after the setup and right before the frame, so that requests from the setup or
        // from an earlier case do not count towards this one.
        dev().clearRequests();
        receive(c.typeu, c.from, c.content);
        c.check(*this);
        // Closes a chat that a case left open, as the one for type 63 does; otherwise the next
        // case would run with p1 still on screen.
        chat().setTargetId(QString(), 2);
    }
}

TEST_F(ReceiveDispatchTest, ABlackListChangeReachesTheFriendCacheTheOpenChatAndTheEventBus)
{
    QObject subscriber;
    std::vector<BlackRefreshEvent> events;
    app_main::eventBus().on<BlackRefreshEvent>(&subscriber,
                                               [&](const BlackRefreshEvent &e) { events.push_back(e); });
    // The frame below names p1, the peer of this open chat, so the change has to show in the
    // chat's own blocked state as well as on the bus.
    auto screen = openChat(QStringLiteral("p1"), 0);

    receive(52, kService, QStringLiteral(R"({"friendUserUid":"p1","isBlackmail":"1","localUserUid":"me"})"));
    EXPECT_TRUE(test_wait::until([&] { return !events.empty(); }));

    EXPECT_TRUE(chat().blockedByMe());
    // The wait above ends at the first event; the exact count fails if a second one was posted
    // with it.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events.front().friendUserUid, QStringLiteral("p1"));
    EXPECT_EQ(events.front().isBlackmail, QStringLiteral("1"));
    EXPECT_EQ(events.front().localUserUid, kMe);
    EXPECT_TRUE(test_wait::until([&] { return requestsTo(kFriendList) == 1; }));
}

TEST_F(ReceiveDispatchTest, ACallInvitationOpensTheIncomingCallUnlessACallOrRoomIsActive)
{
    Navigator root;
    root.setRoot(true);
    struct Case {
        const char *name;
        bool callActive;
        bool roomActive;
        AppLifecycleState state;
        std::int64_t mode;
        bool opened;
        QString notification; // empty: none
    };
    // A notification needs both an opened call and an app that is not resumed; mode 2 selects the
    // video text and mode 1 the voice text. The last two cases are paused as well but expect none,
    // so an open room or a running call also suppresses the notification.
    const Case cases[] = {
        {"in the foreground", false, false, AppLifecycleState::resumed, 2, true, QString()},
        {"in the background, video", false, false, AppLifecycleState::paused, 2, true,
         QStringLiteral("邀请您视频通话...")},
        {"in the background, voice", false, false, AppLifecycleState::inactive, 1, true,
         QStringLiteral("邀请您语音通话...")},
        {"a meeting room is open", false, true, AppLifecycleState::paused, 2, false, QString()},
        {"a call is active", true, false, AppLifecycleState::paused, 2, false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The previous case's call ends, then this case's calls and rooms.
        endCall();
        // The room counts as open for as long as this object exists. The optional lets only the
        // case that needs it construct one.
        std::optional<RoomPresence> room;
        if (c.roomActive)
            room.emplace();
        // Has to follow endCall, which would otherwise clear the flag that the active-call case
        // depends on.
        VideoChatVM::instance().setCallInProgress(c.callActive);
        // Starting from an empty list lets each case expect exactly 0 or 1 instead of a running
        // total.
        fakes.notifications->shown.clear();
        app_state::setLifecycleState(c.state);

        receive(17, session(QStringLiteral("p1")), callText(QStringLiteral("p1"), c.mode));

        const auto &incoming = CallWaitingService::instance().incomingCall();
        EXPECT_EQ(incoming.has_value(), c.opened);
        if (incoming) {
            EXPECT_EQ(incoming->chanId, QStringLiteral("ch-1"));
        }
        // An accepted invitation marks a call as running, and a refused one leaves the flag as it
        // was. With the room open both operands are false, so that refusal must not set the flag;
        // with a call active it stays true.
        EXPECT_TRUE(VideoChatVM::instance().callInProgress() == (c.opened || c.callActive));
        if (c.notification.isEmpty()) {
            EXPECT_EQ(notifications(), 0);
        } else {
            // The notification may come after the receive call returns, hence the wait. It is an
            // ASSERT because front() on an empty list would be undefined behaviour.
            ASSERT_TRUE(test_wait::until([&] { return notifications() == 1; }));
            EXPECT_EQ(fakes.notifications->shown.front().title, QStringLiteral("小林"));
            EXPECT_EQ(fakes.notifications->shown.front().body, c.notification);
        }
        // No prompt sound for a call, whatever the settings say.
        EXPECT_EQ(sounds(), 0);
        room.reset();
    }
}

TEST_F(ReceiveDispatchTest, AFriendshipDeletedDropsThePeersConversationMessagesAndOpenChat)
{
    struct Case {
        const char *name;
        QString content;
        QString peer; // empty: the event is about two other users
    };
    // The peer is whichever of the two ids is not the signed-in user. In the second case that is
    // localUserUid, sent as the JSON number 42, which has to match the conversation id "42".
    const Case cases[] = {
        {"I deleted the friend", QStringLiteral(R"({"friendUserUid":"p1","localUserUid":"me"})"),
         QStringLiteral("p1")},
        {"the friend deleted me (ids as numbers)",
         QStringLiteral(R"({"friendUserUid":"me","localUserUid":42})"), QStringLiteral("42")},
        {"about others", QStringLiteral(R"({"friendUserUid":"p5","localUserUid":"p6"})"), QString()},
    };
    // With no transition time, a popped page does not linger in an animation while the depth is
    // compared.
    Navigator::setTransitionDurationMs(0);
    Navigator root;
    root.setRoot(true);
    root.pushPage(new QWidget);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // For the event about others, p5 still gets a conversation, a record and an open chat,
        // although nothing of it may go. An event wrongly taken as the user's own would then
        // visibly remove something.
        const QString peer = c.peer.isEmpty() ? QStringLiteral("p5") : c.peer;
        SessionVm::SessionUpdate row;
        row.messageContent = QStringLiteral("hi");
        sessions().updateSessions(peer, 0, row);
        auto screen = openChat(peer, 0);
        chat().addMessage(ChatRecord::fromJson(Json{{"fingerPrintOfProtocal", "m"}, {"date", 1}}), peer, 0);
        // A second page above the base one, so the depth is 2 when the frame arrives. Dropping the
        // open chat must bring it back to 1.
        root.pushPage(new QWidget);
        dev().clearRequests();

        receive(60, kService, c.content);

        const bool mine = !c.peer.isEmpty();
        // The friend list is reloaded in every case, even for other users' events. Waiting for it
        // first gives the frame time to take effect before the absence of a delete request is
        // checked.
        EXPECT_TRUE(test_wait::until([&] { return requestsTo(kFriendList) == 1; }));
        if (mine) {
            EXPECT_TRUE(test_wait::until([&] { return requestsTo(kDeleteConversation) == 1; }));
        } else {
            EXPECT_EQ(requestsTo(kDeleteConversation), 0);
        }
        EXPECT_EQ(recordCount(peer), mine ? 0 : 1);
        EXPECT_EQ(chat().targetId(), mine ? QString() : peer);
        EXPECT_EQ(root.depth(), mine ? 1 : 2);
        // The wait above stops at the first reload; this later look catches a second one.
        EXPECT_EQ(requestsTo(kFriendList), 1);
        chat().setTargetId(QString(), 2);
        // The predicate accepts no page, so this unwinds as far as the navigator allows. The next
        // case counts on the base page still being there, since its own push has to make the depth
        // 2.
        root.popUntil([](QWidget *) { return false; });
    }
}

TEST_F(ReceiveDispatchTest, AKickSignsOutOnlyWhenTheServiceSendsIt)
{
    // Gives the sign-out a conversation to remove; with an empty list from the start, the last
    // check would prove nothing.
    SessionVm::SessionUpdate row;
    row.messageContent = QStringLiteral("hi");
    sessions().updateSessions(QStringLiteral("p1"), 0, row);

    // The peer's frame has to come before the service's, while there is still a signed-in user
    // whose uid and conversations can be seen to survive it.
    receive(20, session(QStringLiteral("p1")), QString());
    EXPECT_EQ(UserInfoVm::instance().currentUser().uid(), kMe);
    EXPECT_FALSE(sessions().sessionList().isEmpty());
    EXPECT_NE(toastText(), S::current()->kicked_by_admin());
    EXPECT_TRUE(diagnosticsLog().contains(QStringLiteral("im.frame.dropped typeu20.notFromService")));

    // Type and content are the same as in the refused frame; only the sender differs, so the
    // sender alone decides.
    receive(20, kService, QString());
    EXPECT_EQ(toastText(), S::current()->kicked_by_admin());
    EXPECT_TRUE(UserInfoVm::instance().currentUser().uid().isEmpty());
    EXPECT_TRUE(sessions().sessionList().isEmpty());
}

// A frame that cannot be read ends at that step and is reported by kind and place; its content goes to
// the debug output only, and the next frame is handled as usual.
TEST_F(ReceiveDispatchTest, AMalformedFrameIsReportedWithoutItsContent)
{
    struct Case {
        const char *name;
        std::int64_t typeu;
        QString from;
        QString content;
    };
    // A marker placed in every frame's content, so one search of the log or of the debug output
    // tells whether content got there.
    const QString secret = QStringLiteral("SECRET-7731");
    // The cases fail at different depths: text that is no JSON, an array in place of an object, a
    // field of the wrong type, and a readable frame whose inner content is not. A missing gid
    // counts as unreadable, unlike an empty one, which is dropped with a reason. The count "3" is
    // an error too, because text is not converted to a number.
    const Case cases[] = {
        {"chat body not JSON", 3, session(QStringLiteral("p1")), QStringLiteral("not json ") + secret},
        {"chat body with a text type", 3, session(QStringLiteral("p1")),
         QStringLiteral(R"({"f":"p1","t":"me","m":"%1","ty":"x"})").arg(secret)},
        {"group body not an object", 45, kService, QStringLiteral(R"(["%1"])").arg(secret)},
        {"revoke notice without a readable content", 3, session(QStringLiteral("p1")),
         QStringLiteral(R"({"f":"p1","t":"me","m":"%1","ty":91})").arg(secret)},
        {"group name without its id", 51, kService, QStringLiteral(R"({"nnewGroupName":"%1"})").arg(secret)},
        {"join requests with a text count", 53, kService,
         QStringLiteral(R"({"groupId":"%1","notifyCount":"3"})").arg(secret)},
        {"call not JSON", 17, session(QStringLiteral("p1")), secret},
        {"friend deletion not JSON", 60, kService, secret},
    };
    // The frame's line carries its content where the debug output is asked for (a release build's does
    // not); the diagnostics log never does.
    const ScopedEnv debugOutput("TELVI_DEBUG_LOG", "1");
    notice_test::DebugLines debug;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int errorsBefore = int(diagnosticsLog().count(QStringLiteral("error.uncaught")));
        // All cases share one marker, so lines left from the previous frame would satisfy this
        // case's check for it.
        debug.lines.clear();

        receive(c.typeu, c.from, c.content);

        const QString log = diagnosticsLog();
        // Exactly one more report: the frame stops at its first failure and is not reported again
        // further up.
        EXPECT_EQ(int(log.count(QStringLiteral("error.uncaught"))), errorsBefore + 1);
        // The log still holds the earlier cases' lines, so this search covers those as well.
        EXPECT_FALSE(log.contains(secret));
        EXPECT_TRUE(debug.lines.join(QLatin1Char('\n')).contains(secret));
        // A frame that fails partway must not leave a half-made conversation, for instance from
        // the rename without an id.
        EXPECT_TRUE(sessions().sessionList().isEmpty());
    }

    // The link goes on: the next frame is handled.
    receive(3, session(QStringLiteral("p1")), body(QStringLiteral("p1"), kMe, QStringLiteral("还在")));
    // Some of the failed frames were chat messages from p1 too, so a count of exactly 1 also shows
    // that none of them left a record.
    EXPECT_EQ(recordCount(QStringLiteral("p1")), 1);
}

} // namespace

} // namespace receive_dispatch_test
