#include <gtest/gtest.h>

#include <QSignalSpy>

#include <memory>

#include <functional>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/utils/json_util.h"
#include "app/utils/utils.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/entity/msg_body_root.h"
#include "app/views/chat/group/group_vm.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/message_help.h"
#include "app/views/contact/entity/group_info_entity.h"
#include "app/views/message/session_vm.h"
#include "devservice/contact_endpoints.h"
#include "devservice/group_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "tests/support/http_test_support.h"
#include "l10n/s.h"

namespace message_send_frames_test {

namespace {

const QString kOwn = QStringLiteral("u1");
const QString kPeer = QStringLiteral("p1");
const QString kGroup = QStringLiteral("g1");
QString kUnsent()
{
    return S::current()->chat_send_failed_retry();
}

QString session(const QString &uid)
{
    return ImClientPlatform::desktop.sessionIdFor(uid);
}

} // namespace

// A signed-in user "u1" (nickname "Ann") whose IM connection reaches the test's devservice once connect()
// ran; the frames it writes are read at the devservice's IM side.
class MessageSendTest : public HttpTestBase {
protected:
    void SetUp() override
    {
        HttpTestBase::SetUp();
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
        WebSocketManager::reconnectDelay = std::chrono::milliseconds(10);
        signIn(kOwn, QStringLiteral("Ann"));
        // The service knows both users, as it would for anyone signed in and anyone the user can write to:
        // the friend list syncs that follow the IM login then succeed quietly. The peer's name is the one
        // the sends give the conversation, so a conversation sync that lands between two sends (it names the
        // conversation as the service does) leaves the name the test expects.
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kOwn}, {"nickname", "Ann"}});
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kPeer}, {"nickname", "Bo"}});
    }

    void TearDown() override
    {
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        HttpTestBase::TearDown();
    }

    static bool linkUp() { return GlobalWebSocketVm::instance().isConnected(); }

    void connect()
    {
        WebSocketManager::create(ImLoginInfo{session(kOwn), QStringLiteral("tok"), 0},
                                 std::make_shared<ChatMessageEventListener>());
        ASSERT_TRUE(test_wait::until(linkUp));
    }

    QList<Protocol> dataFrames()
    {
        QList<Protocol> out;
        for (const ImService::RecordedFrame &f : dev().im().framesOfType(Protocol::kData))
            out << *f.frame;
        return out;
    }

    // Waits until `count` data frames arrived, then lets the loop run so that a surplus frame would show.
    QList<Protocol> awaitFrames(int count)
    {
        EXPECT_TRUE(test_wait::until([&] { return dataFrames().size() >= count; }));
        test_wait::drain();
        return dataFrames();
    }

    static const ChatRecord *newest(const QString &id, int chatType = 0)
    {
        const ChatVM::MessageList *list = ChatVM::instance().messageList(id, chatType);
        return list && !list->empty() ? &list->front() : nullptr;
    }
};

TEST_F(MessageSendTest, ChatMessagesLeaveAsExactFramesAfterTheConversationUpdateAndTheLocalEcho)
{
    // The service has the user in the group under the group nickname the frame carries.
    GroupEndpoints::of(dev()).addMember(kGroup, kOwn, QStringLiteral("Annie"));
    connect();
    // The conversation sync that follows the login has ended, so it cannot rewrite a conversation between a
    // send and the checks of what that send changed.
    ASSERT_TRUE(test_wait::until([] {
        return SessionVm::instance().lastSyncStartedAt().has_value() &&
               !SessionVm::instance().isSyncRunning();
    }));
    GroupInfoEntity group;
    group.g_id = kGroup;
    group.nickname_ingroup = QStringLiteral("Annie");
    GroupVm::instance().updateGroupInfoByGroupInfoEntity(group);

    struct Case {
        const char *what;
        int chatType;
        std::int64_t type;
        const char *content;
        const char *parentFp;
        std::optional<int> storedBubble;
        const char *to;
        std::int64_t typeu;
        const char *body; // with FP standing for the quoted fingerprint
    };
    const Case cases[] = {
        {"text to a friend", 0, MessageType::text, "hello \"you\"", "", std::nullopt, "p1", 3,
         R"({"f":"u1","t":"p1","m":"hello \"you\"","m2":"","m3":"2","cy":0,"ty":0,"nickName":"Ann","parentFp":"","airbubblesType":-1})"},
        {"reply with a bubble", 0, MessageType::reply,
         R"({"reply":"x","msg":"y","replyName":"B","replyType":0})", "q-fp", 3, "p1", 3,
         R"({"f":"u1","t":"p1","m":"{\"reply\":\"x\",\"msg\":\"y\",\"replyName\":\"B\",\"replyType\":0}","m2":"","m3":"2","cy":0,"ty":9,"nickName":"Ann","parentFp":"q-fp","airbubblesType":3})"},
        {"group text under the group nickname", 2, MessageType::text, "hi all", "", 5, "0", 44,
         R"({"f":"u1","t":"g1","m":"hi all","m2":"","m3":"2","cy":2,"ty":0,"nickName":"Annie","parentFp":"","airbubblesType":5})"},
    };
    int sent = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.storedBubble)
            run(SpUtil::saveAirBubbles(*c.storedBubble));
        const QString target = c.chatType == 2 ? kGroup : kPeer;
        // The list and the store are told before the frame leaves: both have changed when the first signal
        // of the store comes, and no frame is out yet.
        int framesAtEcho = -1;
        QString listTopAtEcho;
        const auto probe = QObject::connect(&ChatVM::instance(), &ChatVM::newestMessageAdded, [&] {
            framesAtEcho = int(dataFrames().size());
            listTopAtEcho = SessionVm::instance().sessionList().value(0).idText();
        });
        const bool written =
            c.chatType == 2
                ? run(MessageHelp::sendGroupMessage(target, QStringLiteral("Team"),
                                                    QString::fromUtf8(c.content), c.type,
                                                    QString::fromUtf8(c.parentFp)))
                : run(MessageHelp::sendMessage(target, QStringLiteral("Bo"), QString::fromUtf8(c.content),
                                               c.type, QString::fromUtf8(c.parentFp)));
        QObject::disconnect(probe);
        EXPECT_TRUE(written);
        EXPECT_EQ(framesAtEcho, sent);
        EXPECT_EQ(listTopAtEcho, target);

        const QList<Protocol> frames = awaitFrames(++sent);
        ASSERT_EQ(frames.size(), sent);
        const Protocol &frame = frames.last();
        EXPECT_EQ(frame.to, QString::fromUtf8(c.to));
        EXPECT_EQ(frame.from, session(kOwn));
        EXPECT_EQ(frame.typeu, c.typeu);
        EXPECT_EQ(frame.QoS, true) << "a chat frame asks for the service's acknowledgement";
        EXPECT_EQ(frame.dataContent, QString::fromUtf8(c.body));

        const ChatRecord *echo = newest(target, c.chatType);
        ASSERT_NE(echo, nullptr);
        ASSERT_TRUE(frame.fp.has_value());
        EXPECT_EQ(frame.fp->size(), 36);
        EXPECT_EQ(echo->fingerPrintOfProtocal, frame.fp);
        EXPECT_EQ(echo->chatType, c.chatType);
        EXPECT_EQ(echo->msgType, c.type);
        EXPECT_EQ(echo->text, QString::fromUtf8(c.content));
        EXPECT_EQ(echo->senderId, kOwn);
        EXPECT_EQ(echo->senderDisplayName, QStringLiteral("Ann"));
        EXPECT_EQ(echo->bubble, c.storedBubble.value_or(-1));
        EXPECT_EQ(echo->fingerPrintOfParent, QString::fromUtf8(c.parentFp));
        // Sent once the service confirmed it.
        EXPECT_TRUE(test_wait::until([&] { return !MessageDelivery::instance().isAwaiting(*frame.fp); }));
        EXPECT_FALSE(newest(target, c.chatType)->sendStatus.has_value());
        EXPECT_FALSE(MessageDelivery::instance().isFailed(*frame.fp));
        EXPECT_TRUE(echo->date.has_value());
        EXPECT_TRUE(echo->time.has_value());

        const SessionEntity top = SessionVm::instance().sessionList().value(0);
        EXPECT_EQ(top.idText(), target);
        EXPECT_EQ(top.message, QString::fromUtf8(c.content));
        EXPECT_EQ(top.msgType, c.type);
        EXPECT_EQ(top.unreadEntries.value_or(0), 0);
        EXPECT_EQ(top.nickName, c.chatType == 2 ? QStringLiteral("Team") : QStringLiteral("Bo"));
        if (c.chatType == 2) {
            EXPECT_EQ(top.chatType, 2);
            EXPECT_EQ(top.lastNickName, QStringLiteral("你"));
        }
    }
    // Best effort means no failure toast (background syncs may toast their own network trouble under load).
    EXPECT_NE(toastText(), S::current()->chat_send_failed_retry());
}

TEST_F(MessageSendTest, RefusedContentAndAnEmptyPeerChangeNothing)
{
    connect();
    const QString locationInForward =
        QStringLiteral(R"({"type":2,"message":[{"msgType":0,"text":"a"},{"msgType":8,"text":"{}"}]})");
    struct Case {
        const char *what;
        bool group;
        QString peer;
        std::int64_t type;
        QString content;
    };
    const Case cases[] = {
        {"location", false, kPeer, MessageType::location, QStringLiteral("{}")},
        {"merged forward holding a location", false, kPeer, MessageType::mergedForward, locationInForward},
        {"group location", true, kGroup, MessageType::location, QStringLiteral("{}")},
        {"empty peer", false, QString(), MessageType::text, QStringLiteral("hi")},
        {"peer written as null", false, QStringLiteral("null"), MessageType::text, QStringLiteral("hi")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const bool written =
            c.group ? run(MessageHelp::sendGroupMessage(c.peer, QStringLiteral("T"), c.content, c.type))
                    : run(MessageHelp::sendMessage(c.peer, QStringLiteral("N"), c.content, c.type));
        EXPECT_FALSE(written);
        EXPECT_EQ(newest(c.peer), nullptr);
        const bool frameOnly =
            c.group
                ? run(MessageHelp::sendGroupMessageToServerOnly(c.peer, c.content, c.type, Utils::uuid(), -1))
                : run(MessageHelp::sendMessageToServerOnly(c.peer, c.content, c.type, Utils::uuid(), -1));
        EXPECT_FALSE(frameOnly);
    }
    test_wait::drain();
    EXPECT_TRUE(dataFrames().isEmpty());
    EXPECT_TRUE(SessionVm::instance().sessionList().isEmpty());
    // A refused message is not a failed one: no failure toast (the background syncs of the sign-in may
    // toast their own network trouble on a loaded machine, which is not this test's business).
    EXPECT_NE(toastText(), S::current()->chat_send_failed_retry());
}

TEST_F(MessageSendTest, AnUnwrittenMessageIsMarkedFailedAndARetrySendsItOnceUnderItsFingerprint)
{
    struct Case {
        const char *what;
        bool group;
        bool linkDropped; // a connection object whose link is down, rather than none at all
        std::int64_t type;
        QString content;
        std::optional<std::int64_t> statusAfterRetry;
    };
    const Case cases[] = {
        {"one-to-one text, no connection", false, false, MessageType::text, QStringLiteral("first"),
         std::nullopt},
        {"group text, link dropped", true, true, MessageType::text, QStringLiteral("second"), std::nullopt},
        {"one-to-one image, link dropped", false, true, MessageType::image,
         QStringLiteral("https://img.example/1.png"), 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        dev().im().resumeListening();
        ChatVM::instance().clearMessageList(c.group ? kGroup : kPeer, c.group ? 2 : 0, false);
        delete IMToast::currentToast(); // each failure must put its own toast up
        if (c.linkDropped) {
            connect();
            dev().im().stopListening();
            dev().im().abortAll();
            // The client notices the drop; until the link is back nothing can be written.
            ASSERT_TRUE(test_wait::until([] { return !linkUp(); }));
        }
        dev().im().clearRecords();
        const QString target = c.group ? kGroup : kPeer;
        QSignalSpy changedRows(&ChatVM::instance(), &ChatVM::recordChanged);

        const bool written =
            c.group ? run(MessageHelp::sendGroupMessage(target, QStringLiteral("T"), c.content, c.type))
                    : run(MessageHelp::sendMessage(target, QStringLiteral("N"), c.content, c.type));
        EXPECT_FALSE(written);
        const ChatRecord *echo = newest(target, c.group ? 2 : 0);
        ASSERT_NE(echo, nullptr);
        EXPECT_EQ(echo->text, c.content);
        EXPECT_EQ(echo->sendStatus, MessageHelp::kSendFailed);
        EXPECT_EQ(changedRows.size(), 1);
        EXPECT_EQ(toastText(), kUnsent());
        const ChatRecord failed = *echo;
        const QString fp = *failed.fingerPrintOfProtocal;

        // Back online: the retry writes the same fingerprint and body, once, and the mark goes.
        if (!c.linkDropped)
            connect();
        else {
            dev().im().resumeListening();
            ASSERT_TRUE(test_wait::until(linkUp));
        }
        if (c.group)
            GroupEndpoints::of(dev()).addMember(kGroup, kOwn, QStringLiteral("Ann"));
        EXPECT_TRUE(run(MessageHelp::resendMessage(failed, target, c.group ? 2 : 0)));
        EXPECT_EQ(newest(target, c.group ? 2 : 0)->sendStatus, MessageDelivery::kAwaitingAck);
        EXPECT_TRUE(test_wait::until([&] { return !MessageDelivery::instance().isAwaiting(fp); }));
        EXPECT_EQ(newest(target, c.group ? 2 : 0)->sendStatus, c.statusAfterRetry);
        // A second tap on the retry finds nothing left to send.
        EXPECT_FALSE(run(MessageHelp::resendMessage(failed, target, c.group ? 2 : 0)));
        const QList<Protocol> frames = awaitFrames(1);
        ASSERT_EQ(frames.size(), 1);
        EXPECT_EQ(frames[0].fp, fp);
        EXPECT_EQ(frames[0].typeu, c.group ? 44 : 3);
        const QString expected =
            json_util::dump(MsgBodyRoot::outgoing(kOwn, target, c.content, c.group ? 2 : 0, c.type,
                                                  QStringLiteral("Ann"), QString(), -1)
                                .toJson());
        EXPECT_EQ(frames[0].dataContent, expected);
        EXPECT_EQ(ChatVM::instance().messageList(target, c.group ? 2 : 0)->size(), 1u);
    }
}

TEST_F(MessageSendTest, CallSignalsAndTheTwoWayClearAreBestEffortFramesToThePeer)
{
    // Without a connection nothing leaves, and nothing is marked or toasted either.
    EXPECT_FALSE(MessageHelp::sendCallMessage(kPeer, QStringLiteral("{}")));
    EXPECT_FALSE(MessageHelp::sendRefuseCallMessage(kPeer));
    EXPECT_FALSE(MessageHelp::sendFriendRevoke(kPeer));
    test_wait::drain();
    // Best effort means no failure toast (background syncs may toast their own network trouble under load).
    EXPECT_NE(toastText(), S::current()->chat_send_failed_retry());

    connect();
    struct Case {
        const char *what;
        std::function<bool()> send;
        bool sent;
        std::int64_t typeu;
        const char *data;
        bool fpIsOwnId;
    };
    const Case cases[] = {
        {"call invitation",
         [] { return MessageHelp::sendCallMessage(kPeer, QStringLiteral(R"({"roomId":"r"})")); }, true, 17,
         R"({"roomId":"r"})", false},
        {"call refused", [] { return MessageHelp::sendRefuseCallMessage(kPeer); }, true, 18, "{msg:拒绝}",
         false},
        {"two-way clear", [] { return MessageHelp::sendFriendRevoke(kPeer); }, true, 56, "u1", true},
        {"invitation to a blank id",
         [] { return MessageHelp::sendCallMessage(QStringLiteral("  "), QStringLiteral("{}")); }, false, 0,
         "", false},
        {"refusal to a blank id", [] { return MessageHelp::sendRefuseCallMessage(QStringLiteral(" ")); },
         false, 0, "", false},
        {"clear with an empty peer", [] { return MessageHelp::sendFriendRevoke(QString()); }, false, 0, "",
         false},
    };
    int count = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.send(), c.sent);
        const QList<Protocol> frames = awaitFrames(count + (c.sent ? 1 : 0));
        ASSERT_EQ(frames.size(), count + (c.sent ? 1 : 0));
        if (!c.sent)
            continue;
        ++count;
        const Protocol &f = frames.last();
        EXPECT_EQ(f.to, kPeer);
        EXPECT_EQ(f.from, session(kOwn));
        EXPECT_EQ(f.typeu, c.typeu);
        EXPECT_EQ(f.dataContent, QString::fromUtf8(c.data));
        if (c.fpIsOwnId) {
            EXPECT_EQ(f.fp, kOwn);
        } else
            EXPECT_EQ(f.fp.value_or(QString()).size(), 36);
    }

    // Signed out, the clear has no own id to carry.
    UserInfoVm::instance().logout();
    EXPECT_FALSE(MessageHelp::sendFriendRevoke(kPeer));
    test_wait::drain();
    EXPECT_EQ(dataFrames().size(), count);
    // Best effort means no failure toast (background syncs may toast their own network trouble under load).
    EXPECT_NE(toastText(), S::current()->chat_send_failed_retry());
}

} // namespace message_send_frames_test
