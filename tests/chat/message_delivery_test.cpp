/*
 * Follows sent chat messages from waiting to their outcome: confirmed, timed out, cut off with the
 * link, confirmed late or refused. The first tests put an own message into the ChatVM store,
 * register its fingerprint with MessageDelivery and read the send status back from the store,
 * moving time by hand. The link tests send through MessageHelp over a WebSocketManager connection
 * to the devservice instead, so the waiting entry is made by the send path itself. Store and
 * delivery record are shared through instance(), so counters are compared with a value taken
 * beforehand and the tests use distinct fingerprints.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <chrono>
#include <memory>

#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/notice/chat_message_event_listener.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/utils/im_toast.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/chat_vm.h"
#include "app/views/chat/entity/message_type.h"
#include "app/views/chat/message_delivery.h"
#include "app/views/chat/message_help.h"
#include "devservice/contact_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/message_endpoints.h"
#include "tests/support/http_test_support.h"
#include "l10n/s.h"

namespace message_delivery_test {

namespace {

using std::chrono::milliseconds;

const QString kOwn = QStringLiteral("u1");
const QString kPeer = QStringLiteral("p1");
// A function, unlike the two constants above, because S::current() has to be asked when the text
// is needed and not during static initialisation.
QString kUnsent()
{
    return S::current()->chat_send_failed_retry();
}

QString session(const QString &uid)
{
    return ImClientPlatform::desktop.sessionIdFor(uid);
}

MessageDelivery &delivery()
{
    return MessageDelivery::instance();
}

ChatVM &vm()
{
    return ChatVM::instance();
}

} // namespace

// The delivery record of chat messages against the messages of one conversation, on the manual UI clock.
class MessageDeliveryTest : public HttpTestBase {
protected:
    // The conversation is emptied because the store is shared through ChatVM::instance(): messages
    // of an earlier test would otherwise still be in the list that later checks read.
    void SetUp() override
    {
        HttpTestBase::SetUp();
        ui_clock::setManual(true);
        signIn(kOwn, QStringLiteral("Ann"));
        vm().clearMessageList(kPeer, 0, false);
    }

    // An own message in the conversation, as the local echo puts it there.
    QString echo(const char *fp, std::int64_t type = MessageType::text)
    {
        ChatRecord r;
        r.fingerPrintOfProtocal = QString::fromUtf8(fp);
        r.senderId = kOwn;
        r.msgType = type;
        r.text = QStringLiteral("hi");
        r.date = 1;
        if (type == MessageType::image)
            r.sendStatus = 1; // uploaded; the frame goes next
        vm().addMessage(r, kPeer, 0);
        return r.fingerPrintOfProtocal.value();
    }

    // Keeps two kinds of absence apart: an empty status is what a sent text shows, while -99 means
    // that no record has this fingerprint. Without the -99, a lost record would pass the checks
    // that expect no status.
    static ChatRecord::Integer statusOf(const QString &fp)
    {
        const ChatRecord *r = vm().getMessageByFp(kPeer, 0, fp);
        return r ? r->sendStatus : ChatRecord::Integer(-99);
    }

    // Removes a toast left by an earlier step, so that a later look at toastText() speaks only of
    // what came after. Deleting a null pointer does nothing.
    static void clearToast() { delete IMToast::currentToast(); }
};

TEST_F(MessageDeliveryTest, AnAcknowledgedMessageShowsSentAndOneWithoutFailsAtTheTimeOut)
{
    struct Case {
        const char *what;
        std::int64_t type;
        bool acknowledged;
        ChatRecord::Integer after; // what the record shows at the end
    };
    const Case cases[] = {
        {"text acknowledged", MessageType::text, true, std::nullopt},
        {"picture acknowledged stays uploaded", MessageType::image, true, 1},
        {"text never acknowledged", MessageType::text, false, MessageDelivery::kFailed},
        {"picture never acknowledged", MessageType::image, false, MessageDelivery::kFailed},
    };
    // Gives each case its own fingerprint, m1 to m4, so the state of one case cannot answer for
    // the next.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        clearToast();
        const QString fp = echo(("m" + std::to_string(++n)).c_str(), c.type);
        // The last argument is the status the record returns to once confirmed: none for a text, 1
        // for a picture, the same values the acknowledged cases list as their end state.
        delivery().awaitAcknowledgement(kPeer, 0, fp,
                                        c.type == MessageType::image ? ChatRecord::Integer(1) : std::nullopt);
        EXPECT_EQ(statusOf(fp), MessageDelivery::kAwaitingAck);
        EXPECT_TRUE(delivery().isAwaiting(fp));

        // Stops one millisecond short of the time-out; the single millisecond added below then
        // reaches it exactly, which pins the limit from both sides.
        ui_clock::advance(MessageDelivery::ackTimeout - milliseconds(1));
        EXPECT_EQ(statusOf(fp), MessageDelivery::kAwaitingAck) << "not failed before its time";
        if (c.acknowledged)
            delivery().acknowledge(fp);
        // Acknowledged cases cross the limit too, which shows that the confirmation ended the wait
        // and no failure follows.
        ui_clock::advance(milliseconds(1));
        EXPECT_EQ(statusOf(fp), c.after);
        EXPECT_FALSE(delivery().isAwaiting(fp));
        EXPECT_EQ(delivery().isFailed(fp), !c.acknowledged);
        EXPECT_EQ(toastText() == kUnsent(), !c.acknowledged);
    }
}

TEST_F(MessageDeliveryTest, ALostLinkFailsEveryWaitingMessageOnce)
{
    const QString a = echo("a");
    const QString b = echo("b");
    const QString done = echo("done");
    delivery().awaitAcknowledgement(kPeer, 0, a, std::nullopt);
    delivery().awaitAcknowledgement(kPeer, 0, b, std::nullopt);
    delivery().awaitAcknowledgement(kPeer, 0, done, std::nullopt);
    delivery().acknowledge(done);
    // The failure counter carries over from earlier tests, so only its growth is checked.
    const int failedBefore = delivery().counts().failed;

    delivery().linkLost();
    EXPECT_EQ(statusOf(a), MessageDelivery::kFailed);
    EXPECT_EQ(statusOf(b), MessageDelivery::kFailed);
    EXPECT_FALSE(statusOf(done).has_value()) << "a confirmed message stays sent";
    EXPECT_EQ(toastText(), kUnsent());
    // Two of the three messages were still waiting; the confirmed one adds nothing.
    EXPECT_EQ(delivery().counts().failed - failedBefore, 2);

    // Their time-outs come later and change nothing; a second loss has nothing left to fail.
    QSignalSpy changes(&vm(), &ChatVM::recordChanged);
    ui_clock::advance(MessageDelivery::ackTimeout);
    delivery().linkLost();
    EXPECT_EQ(changes.size(), 0);
    EXPECT_EQ(delivery().counts().failed - failedBefore, 2);
}

TEST_F(MessageDeliveryTest, ALateAcknowledgementShowsTheMessageSentOnceEvenAcrossARetry)
{
    const QString fp = echo("late");
    delivery().awaitAcknowledgement(kPeer, 0, fp, std::nullopt);
    ui_clock::advance(MessageDelivery::ackTimeout);
    ASSERT_EQ(statusOf(fp), MessageDelivery::kFailed);

    // The user retries; before the retry's acknowledgement the first attempt's arrives.
    delivery().awaitAcknowledgement(kPeer, 0, fp, std::nullopt);
    // Attached after the retry has set the status back to waiting, so the one change counted below
    // is the acknowledgement's.
    QSignalSpy changes(&vm(), &ChatVM::recordChanged);
    // The first attempt's time-out raised the failure toast; it must go, or the last toast check
    // of the retry would find it.
    clearToast();
    delivery().acknowledge(fp);
    EXPECT_FALSE(statusOf(fp).has_value());
    EXPECT_EQ(changes.size(), 1);

    // The retry's own acknowledgement and its time-out change nothing more.
    delivery().acknowledge(fp);
    ui_clock::advance(MessageDelivery::ackTimeout);
    EXPECT_FALSE(statusOf(fp).has_value());
    EXPECT_EQ(changes.size(), 1);
    EXPECT_NE(toastText(), kUnsent());

    // A failed message confirmed late (no retry) shows sent as well: the service holds it.
    const QString other = echo("late-no-retry");
    delivery().awaitAcknowledgement(kPeer, 0, other, std::nullopt);
    ui_clock::advance(MessageDelivery::ackTimeout);
    // Read after the time-out and before the acknowledgement, so the growth by one belongs to this
    // message.
    const int late = delivery().counts().lateAcknowledged;
    delivery().acknowledge(other);
    EXPECT_FALSE(statusOf(other).has_value());
    EXPECT_EQ(delivery().counts().lateAcknowledged, late + 1);
}

TEST_F(MessageDeliveryTest, UnknownAcknowledgementsChangeNothing)
{
    const QString fp = echo("waiting");
    delivery().awaitAcknowledgement(kPeer, 0, fp, std::nullopt);
    // Attached after the wait has begun, because that step changes the record as well.
    QSignalSpy changes(&vm(), &ChatVM::recordChanged);
    delivery().acknowledge(QStringLiteral("someone-elses"));
    // An empty fingerprint matches no waiting message and must leave the real one alone.
    delivery().acknowledge(QString());
    EXPECT_EQ(changes.size(), 0);
    EXPECT_TRUE(delivery().isAwaiting(fp));
}

// Through the devservice: a frame the service stored but whose acknowledgement the cut link lost.
class MessageDeliveryLinkTest : public MessageDeliveryTest {
protected:
    void SetUp() override
    {
        MessageDeliveryTest::SetUp();
        // The link's own timers run in real time; only the delivery time-outs wait for the manual clock.
        WebSocketManager::loginAcceptanceDelay = milliseconds(0);
        WebSocketManager::reconnectDelay = milliseconds(10);
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kOwn}, {"nickname", "Ann"}});
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kPeer}, {"nickname", "Pia"}});
    }

    // Undoes SetUp in reverse: the link is closed and pending events are run while the fixture
    // beneath is still up.
    void TearDown() override
    {
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        MessageDeliveryTest::TearDown();
    }

    static bool linkUp() { return GlobalWebSocketVm::instance().isConnected(); }

    // Returns void because ASSERT_TRUE leaves the function with a plain return when the link does
    // not come up.
    void connect()
    {
        WebSocketManager::create(ImLoginInfo{session(kOwn), QStringLiteral("tok"), 0},
                                 std::make_shared<ChatMessageEventListener>());
        ASSERT_TRUE(test_wait::until(linkUp));
    }
};

TEST_F(MessageDeliveryLinkTest, ACutBeforeTheAcknowledgementFailsTheMessageAndARetryDeliversItOnce)
{
    connect();
    MessageEndpoints &messages = MessageEndpoints::of(dev());
    // Set before sending, so the service stores the message but its acknowledgement stays back,
    // leaving a gap in which to cut the link.
    messages.setHoldAcks(true);
    const int storedBefore = messages.messageCount();

    ASSERT_TRUE(run(
        MessageHelp::sendMessage(kPeer, QStringLiteral("Pia"), QStringLiteral("one"), MessageType::text)));
    // SetUp emptied the conversation, so the front record is the message just sent.
    const QString fp = vm().messageList(kPeer, 0)->front().fingerPrintOfProtocal.value();
    ASSERT_TRUE(test_wait::until([&] { return messages.message(fp).has_value(); }))
        << "the service stored it";
    EXPECT_EQ(statusOf(fp), MessageDelivery::kAwaitingAck) << "stored is not confirmed";

    clearToast();
    // The cut comes from the service's side and the client notices it later, hence the wait for
    // the failed status.
    dev().im().abortAll();
    ASSERT_TRUE(test_wait::until([&] { return statusOf(fp) == MessageDelivery::kFailed; }));
    EXPECT_EQ(toastText(), kUnsent());

    // Back up, the acknowledgements flow again; the retry sends the same fingerprint, which the service
    // confirms without storing or relaying it a second time.
    messages.setHoldAcks(false);
    ASSERT_TRUE(test_wait::until(linkUp));
    // Taken once the link is back and acknowledgements flow, so that the retry accounts for the
    // one added below.
    const int acksBefore = messages.acknowledgementsSent();
    // A copy, so the retry is handed the record as it was when failed, whatever becomes of the
    // stored one.
    const ChatRecord failed = *vm().getMessageByFp(kPeer, 0, fp);
    EXPECT_TRUE(run(MessageHelp::resendMessage(failed, kPeer, 0)));
    ASSERT_TRUE(test_wait::until([&] { return !statusOf(fp).has_value(); }));
    EXPECT_EQ(messages.acknowledgementsSent(), acksBefore + 1);
    // One more than before both attempts: the first was stored and the retry added nothing.
    EXPECT_EQ(messages.messageCount(), storedBefore + 1);
    EXPECT_EQ(vm().messageList(kPeer, 0)->size(), 1u);
}

TEST_F(MessageDeliveryLinkTest, AFrameTheServiceRefusesIsNeverShownSent)
{
    connect();
    // A group the user is not a member of: the service refuses the frame and confirms nothing.
    ASSERT_TRUE(run(MessageHelp::sendGroupMessage(QStringLiteral("g-none"), QStringLiteral("G"),
                                                  QStringLiteral("x"), MessageType::text)));
    // The group conversation is kept under type 2, not the 0 of the one-to-one chats, and the same
    // pair is needed to find the record again.
    const QString fp = vm().messageList(QStringLiteral("g-none"), 2)->front().fingerPrintOfProtocal.value();
    ASSERT_TRUE(test_wait::until([&] { return !MessageEndpoints::of(dev()).refusals().isEmpty(); }));
    // Runs what is still queued, so a stray confirmation would have arrived before the message is
    // checked as waiting.
    test_wait::drain();
    EXPECT_TRUE(delivery().isAwaiting(fp));
    ui_clock::advance(MessageDelivery::ackTimeout);
    const ChatRecord *r = vm().getMessageByFp(QStringLiteral("g-none"), 2, fp);
    // Looked up directly because statusOf searches only the conversation with kPeer.
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->sendStatus, MessageDelivery::kFailed);
}

} // namespace message_delivery_test
