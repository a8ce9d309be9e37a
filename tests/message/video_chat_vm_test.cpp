/*
 * Runs VideoChatVM, the app's single call state, through placing, answering, connecting, switching
 * devices and ending, against a devservice and a fake media room. The fixture's helpers ring or
 * connect a call; a test then acts and compares the state with what the service, the room and the
 * notices show. Holding a request, a publish or a disconnect stops a step halfway, which is how
 * late replies are produced. As the state is shared, cases that run one after another end their
 * call and usually move to a new channel. Some tests enter through CallUtils, the choice sheet or
 * a chat row instead of the state itself.
 */
#include "tests/message/receive_test_fixture.h"

#include <QApplication>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QWidget>

#include <functional>
#include <memory>

#include "app/components/choice_sheet.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/router/navigator.h"
#include "app/utils/im_toast.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/meeting/call_utils.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/room_presence.h"
#include "app/views/meeting/video_chat_view.h"
#include "app/views/my/set/youth_mode_service.h"
#include "devservice/call_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/live_endpoints.h"
#include "engine/settings.h"
#include "l10n/s.h"
#include "tests/support/fake_media_room_hub.h"

namespace video_chat_vm_test {

namespace {

using namespace receive_test;
using namespace std::chrono_literals;

// The peer's id. Participants with another id, such as "p9" below, count as strangers.
const QString kPeer = QStringLiteral("p1");
// Channel of a test's first call; nextChannel() goes on from "ch-2".
const QString kChan = QStringLiteral("ch-1");
// Text handed over with a message of type 18 when a test plays the peer refusing or hanging up.
const QString kRefusal = QStringLiteral("{msg:拒绝}");
// Paths of the calls that make and delete a waiting record. Tests hold the first to delay the
// record, and count requests on both.
const QString kCreate = QStringLiteral("io-im/api/call/waiting/create");
const QString kDelete = QStringLiteral("io-im/api/call/waiting/delete");
// Holding this path keeps a call in the joining state, in which it is busy and its room is not yet
// connected.
const QString kToken = QStringLiteral("io-live/api/live/token");

// Both names follow from the ids: kMe gives "Me" and anything else the peer's name. Swapping
// `from` and `to` is therefore enough to turn an outgoing call into an incoming one.
CallEntity callRecord(const QString &from, const QString &to, std::int64_t mode, const QString &chanId)
{
    CallEntity call;
    call.mode = mode;
    call.fromUserId = from;
    call.fromUserName = from == kMe ? QStringLiteral("Me") : QStringLiteral("小林");
    call.toUserId = to;
    call.toUserName = to == kMe ? QStringLiteral("Me") : QStringLiteral("小林");
    call.chanId = chanId;
    return call;
}

TEST(VideoChatDuration, ReadsAsMinutesAndSecondsAndHoursOnlyFromTheFirstHour)
{
    // The pairs sit on the edges: 3599 s is the last value without hours and 3600 s the first with
    // them. 360000 s are 100 hours, which shows that hours are neither wrapped at a day nor cut to
    // two digits.
    const struct {
        qint64 seconds;
        const char *text;
    } cases[] = {{0, "00:00"},       {59, "00:59"},      {65, "01:05"},        {3599, "59:59"},
                 {3600, "01:00:00"}, {3605, "01:00:05"}, {360000, "100:00:00"}};
    for (const auto &c : cases)
        EXPECT_EQ(VideoChatVM::formatDuration(std::chrono::seconds(c.seconds)), QString::fromUtf8(c.text))
            << c.seconds;
}

// One signed-in user ("me") whose IM link reaches the devservice, rooms from the fake room hub, the
// manual ui_clock, and a toast host so notices show.
class VideoChatTest : public ReceiveTest {
protected:
    void SetUp() override
    {
        ReceiveTest::SetUp();
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
        // Short, so a link that drops in a test is tried again almost at once.
        WebSocketManager::reconnectDelay = std::chrono::milliseconds(10);
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kMe}, {"nickname", "Me"}});
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kPeer}, {"nickname", "小林"}});
        WebSocketManager::create(ImLoginInfo{session(kMe), QStringLiteral("tok"), 0},
                                 std::make_shared<ChatMessageEventListener>());
        // Tests compare the frames that reached the devservice, so the link has to be up before
        // the first call.
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }));
        IMToast::setOverlayHost(&m_overlay);
        // The overlay is the context object of the connection. The state outlives the fixture, and
        // Qt drops the connection with the overlay, so the lambda is not called on a destroyed
        // test.
        QObject::connect(&vm(), &VideoChatVM::noticeShown, &m_overlay,
                         [this](const QString &text) { notices << text; });
        // The line is never free while a call still runs.
        QObject::connect(&vm(), &VideoChatVM::changed, &m_overlay, [this] {
            // Looks at each change signal: if no call is reported in progress, the state must be
            // idle and not disposing. Otherwise a new call could start into the rest of the old
            // one, and the counter goes up.
            if (!vm().callInProgress() && (!vm().idle() || vm().disposing()))
                ++freedEarly;
        });
    }
    // The call ends first, while its screens still have a navigator. Then the navigator goes with
    // its pages, then the overlay, and at last the link.
    void TearDown() override
    {
        endCall();
        m_navigator.reset();
        IMToast::setOverlayHost(nullptr);
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        ReceiveTest::TearDown();
    }

public:
    static VideoChatVM &vm() { return VideoChatVM::instance(); }
    // Each call of a test on a channel of its own: the deletes a call fires may land after it ended.
    CallEntity outgoing(std::int64_t mode = 1) { return callRecord(kMe, kPeer, mode, chan); }
    // The same channel as outgoing() gives; only the direction differs.
    CallEntity incoming(std::int64_t mode = 1) { return callRecord(kPeer, kMe, mode, chan); }
    // The first use gives "ch-2", because the counter starts at 1 and goes up before it is read.
    void nextChannel() { chan = QStringLiteral("ch-%1").arg(++m_channels); }
    CallEndpoints &waiting() { return CallEndpoints::of(dev()); }
    // Null once the room has been released, so tests that need it after the end of a call keep
    // checks on the hub instead.
    FakeMediaRoom *room() const
    {
        const QList<FakeMediaRoom *> made = rooms->rooms();
        return made.isEmpty() ? nullptr : made.back();
    }

    // The data frames the devservice received from this client, from the `from`th on.
    QList<Protocol> frames(int from = 0)
    {
        // Copies, so the list a test examines does not change when more frames arrive.
        QList<Protocol> out;
        const QList<ImService::RecordedFrame> all = dev().im().framesOfType(Protocol::kData);
        for (int i = from; i < all.size(); ++i)
            out << *all[i].frame;
        return out;
    }
    int frameCount() { return int(dev().im().framesOfType(Protocol::kData).size()); }
    // The call records (chat messages of type 13) among `sent`, each with whom it went to.
    static QList<std::pair<QString, CallEntity>> callRecords(const QList<Protocol> &sent)
    {
        QList<std::pair<QString, CallEntity>> out;
        // Only chat messages, typeu 3, are opened, and only bodies with ty 13 are kept. The
        // receiver is taken from the frame, the rest from the record inside it.
        for (const Protocol &p : sent) {
            if (p.typeu != 3)
                continue;
            const std::optional<MsgBodyRoot> body =
                MsgBodyRoot::fromJson(*json_util::parse(p.dataContent.value_or(QString())));
            if (body && body->ty == 13)
                out.append({p.to.value_or(QString()), CallEntity::fromJson(*json_util::parse(*body->m))});
        }
        return out;
    }
    // One entry for each refusal frame, doubles included, so the length of the list also tells how
    // many were sent.
    static QStringList refusalsTo(const QList<Protocol> &sent)
    {
        QStringList out;
        for (const Protocol &p : sent) {
            if (p.typeu == 18)
                out << p.to.value_or(QString());
        }
        return out;
    }
    // Counts the frames with typeu 17, the invitations a caller sends to its peer.
    static int invitations(const QList<Protocol> &sent)
    {
        int n = 0;
        for (const Protocol &p : sent)
            n += p.typeu == 17 ? 1 : 0;
        return n;
    }

    // The caller's call is placed: joined, invited and ringing.
    void ringAsCaller(std::int64_t mode = 1)
    {
        startCall(outgoing(mode), true);
        // ASSERT leaves only this helper when it fails; the calling test goes on. The same holds
        // for the other helpers that use it.
        ASSERT_TRUE(test_wait::until([] { return vm().ringing(); }));
    }
    // Rings first, because a room must exist before the peer can join it. The join with the peer's
    // id is what connects the call.
    void connectAsCaller(std::int64_t mode = 1)
    {
        ringAsCaller(mode);
        room()->join(kPeer, QStringLiteral("小林"));
        ASSERT_TRUE(test_wait::until([] { return vm().connected(); }));
    }
    // An incoming call waits for the user's answer; its waiting record is at the service.
    void ringAsCallee(std::int64_t mode = 1)
    {
        // The record is stored before the call starts. An answer looks for it, and without it the
        // call ends as given up by the caller.
        waiting().keep(waitingRecord(incoming(mode)));
        startCall(incoming(mode), false);
    }
    // Made on first use, so tests without screens have none. The blank page below makes depth 1
    // the state without a call screen.
    Navigator &navigator()
    {
        if (!m_navigator) {
            m_navigator = std::make_unique<Navigator>();
            m_navigator->pushPage(new QWidget, Navigator::Transition::none);
        }
        return *m_navigator;
    }

    // Compares each readable part of the state with its value before a first call. When the call
    // state gains a member, its idle value belongs here too, or a leftover would pass into the
    // next call unnoticed.
    static void expectBackToIdle(QPointF offset)
    {
        const VideoChatVM &v = vm();
        EXPECT_TRUE(v.idle());
        EXPECT_FALSE(v.disposing());
        EXPECT_FALSE(v.busy());
        EXPECT_FALSE(v.callInProgress());
        EXPECT_FALSE(v.call().has_value());
        EXPECT_EQ(v.room(), nullptr);
        EXPECT_FALSE(v.connected());
        EXPECT_FALSE(v.reconnecting());
        EXPECT_FALSE(v.isCaller());
        EXPECT_FALSE(v.minimized());
        EXPECT_FALSE(v.speakerOn());
        EXPECT_FALSE(v.cameraBusy());
        EXPECT_FALSE(v.micBusy());
        EXPECT_FALSE(v.ringing());
        EXPECT_TRUE(v.controlsVisible());
        EXPECT_TRUE(v.frontCamera());
        EXPECT_TRUE(v.cameraOn());
        EXPECT_TRUE(v.micOn());
        EXPECT_TRUE(v.peerCameraOn());
        EXPECT_TRUE(v.localInMainView());
        EXPECT_EQ(v.duration(), 0s);
        EXPECT_EQ(v.remoteVideoTrack(), nullptr);
        EXPECT_EQ(v.localVideoTrack(), nullptr);
        EXPECT_EQ(v.callRoute(), nullptr);
        // The one value that has to survive the teardown, which is why it is passed in by the
        // test.
        EXPECT_EQ(v.floatOffset(), offset) << "the floating window keeps its place between calls";
    }

    // Puts the user back after a test has removed the user id to play a signed-out app.
    void signInAgain() { signIn(kMe, QStringLiteral("Me")); }

    // Filled by the connection made in SetUp. Tests clear it before the step whose notices they
    // check.
    QStringList notices;
    // Number of change signals that reported a free line too early; it has to stay 0.
    int freedEarly = 0;
    // Channel used by outgoing() and incoming() until nextChannel() replaces it.
    QString chan = kChan;

private:
    QWidget m_overlay;
    std::unique_ptr<Navigator> m_navigator;
    // Starts at 1 because "ch-1" is already taken by kChan.
    int m_channels = 1;
};

// How each way of ending a call shows at the peer: the record of the side that ended it, the refusal frame
// while the call had not connected, and neither when the call ended by itself.
TEST_F(VideoChatTest, EachEndingSendsItsRecordAndRefusalAndReleasesEverything)
{
    // `end` both sets up the call and ends it. What follows is the trace this must leave: the
    // record with its time, the number of refusal frames and the notice.
    struct Case {
        const char *name;
        std::function<void(VideoChatTest &)> end;
        std::optional<std::int64_t> recordType; // none: no record
        QString recordTime;
        int refusals;
        QString notice;
    };
    // The record type tells who ended what: 1 for a caller that cancels or times out, 2 for a
    // callee that refuses, 4 for a hang-up after connecting. A call that failed or was ended from
    // the other side has no record.
    const Case cases[] = {
        {"caller cancels while ringing",
         [](VideoChatTest &t) {
             t.ringAsCaller();
             t.run(vm().finishCall());
         },
         1, QString(), 1, QString()},
        {"60 s without the peer",
         [](VideoChatTest &t) {
             t.ringAsCaller();
             // Tests both sides of the limit: at 59 s the call still rings, and one more second
             // ends it like a cancel, with the same record and refusal.
             ui_clock::advance(59s);
             test_wait::drain();
             EXPECT_TRUE(vm().ringing()) << "still ringing a second before the time-out";
             EXPECT_FALSE(vm().idle());
             ui_clock::advance(1s);
         },
         1, QString(), 1, QString()},
        {"callee refuses",
         [](VideoChatTest &t) {
             t.ringAsCallee();
             t.run(vm().finishCall());
         },
         2, QString(), 1, QString()},
        {"hang-up at 65 s",
         [](VideoChatTest &t) {
             t.connectAsCaller();
             // The duration goes into the record as text, so 65 s must arrive as "01:05". A
             // connected call is hung up without a refusal frame.
             ui_clock::advance(65s);
             EXPECT_EQ(vm().duration(), 65s);
             t.run(vm().finishCall());
         },
         4, QStringLiteral("01:05"), 0, QString()},
        {"callee's token refused",
         [](VideoChatTest &t) {
             t.ringAsCallee();
             // Switched on only after the call rings, so it is the answer that fails. The caller
             // is told by a refusal, though no record is made.
             LiveEndpoints::of(t.dev()).setTokenFails(true);
             t.run(vm().answerCall());
         },
         std::nullopt, QString(), 1, S::current()->call_notice_join_failed()},
        {"caller's room refuses the token",
         [](VideoChatTest &t) {
             // Set before the call starts, because a caller joins its room at once. The failure
             // comes before an invitation, so there is nobody to refuse.
             t.rooms->failNextConnect(media_room_errors::kUnauthorized);
             startCall(t.outgoing(), true);
         },
         std::nullopt, QString(), 0, S::current()->call_notice_join_failed()},
        {"peer leaves the room",
         [](VideoChatTest &t) {
             t.connectAsCaller();
             // The peer leaving is enough to end the call. This side sends nothing, since the
             // ending came from the peer.
             t.room()->leave(kPeer);
         },
         std::nullopt, QString(), 0, QStringLiteral("对方已挂断")},
        {"room lost",
         [](VideoChatTest &t) {
             t.connectAsCaller();
             t.room()->dropConnection(MediaRoom::DisconnectReason::serverShutdown);
         },
         std::nullopt, QString(), 0, S::current()->call_notice_disconnected()},
        {"refusal received",
         [](VideoChatTest &t) {
             t.ringAsCaller();
             t.receive(18, session(kPeer), kRefusal);
         },
         std::nullopt, QString(), 0, QString()},
        {"screen closed",
         [](VideoChatTest &t) {
             // Uses a real screen, because here the navigator ends the call by removing its page.
             auto *screen = new VideoChatView(t.outgoing(), true);
             t.navigator().pushPage(screen, Navigator::Transition::none);
             screen->followNavigator(&t.navigator());
             ASSERT_TRUE(test_wait::until([] { return vm().ringing(); }));
             EXPECT_EQ(vm().callRoute(), screen);
             ASSERT_TRUE(t.navigator().pop());
         },
         std::nullopt, QString(), 0, QString()},
        {"invalid record",
         [](VideoChatTest &t) {
             CallEntity call = t.outgoing();
             // The id is the text "null", not a missing value, and is treated as no user at all.
             // The call is still present right after the start and ends later, which the next
             // check confirms.
             call.toUserId = QStringLiteral("null");
             startCall(call, true);
             EXPECT_FALSE(vm().idle()) << "it ends after the current event";
         },
         std::nullopt, QString(), 0, S::current()->call_notice_expired()},
    };
    // Created outside the loop, so it gathers the lines of all cases for the counts at the end.
    notice_test::DebugLines log;
    const QPointF offset(12, 34);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Deletes of the previous case may still be on their way; on a channel of its own this
        // case is not disturbed by them.
        nextChannel();
        // A value other than zero, so a teardown that reset the offset would be noticed.
        vm().setFloatOffset(offset);
        notices.clear();
        freedEarly = 0;
        // The case with the refused token leaves the failure switched on; this clears it for the
        // next one.
        LiveEndpoints::of(dev()).setTokenFails(false);
        const int before = frameCount();
        QSignalSpy disposed(&vm(), &VideoChatVM::callDisposed);

        c.end(*this);

        // Waits for both, because an idle state and a free line are separate facts and the next
        // case needs both.
        ASSERT_TRUE(test_wait::until([] { return vm().idle() && !vm().callInProgress(); }));
        EXPECT_EQ(disposed.count(), 1);
        expectBackToIdle(offset);
        // Checked after each ending, since the order of the teardown may differ from one way of
        // ending to another.
        EXPECT_EQ(freedEarly, 0);
        EXPECT_TRUE(test_wait::until([&] { return waiting().records().isEmpty(); }))
            << "the waiting record is deleted";
        // For a cancelled call this is 1 record + 1 refusal = 2. The wait accepts more as well,
        // and after the drain the exact numbers are compared, so surplus frames fail the test.
        const int expected = (c.recordType ? 1 : 0) + c.refusals;
        EXPECT_TRUE(test_wait::until([&] {
            return callRecords(frames(before)).size() + refusalsTo(frames(before)).size() >= expected;
        }));
        test_wait::drain();
        const QList<Protocol> sent = frames(before);
        const auto records = callRecords(sent);
        ASSERT_EQ(records.size(), c.recordType ? 1 : 0);
        if (c.recordType) {
            EXPECT_EQ(records.front().first, kPeer);
            EXPECT_EQ(records.front().second.type, c.recordType);
            EXPECT_EQ(records.front().second.time, c.recordTime);
            EXPECT_EQ(records.front().second.chanId, chan);
        }
        // QStringList(n, value) makes n equal entries, so 0 refusals give an empty list.
        EXPECT_EQ(refusalsTo(sent), QStringList(c.refusals, kPeer));
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        EXPECT_EQ(rooms->rooms().size(), 0) << "the room is released";
    }
    // Of the two failed joins one stems from the service and one from the room. Each is logged
    // once, with its own cause behind the same prefix.
    EXPECT_EQ(log.count(QStringLiteral("加入通话失败: video_chat.CallError")), 1);
    EXPECT_EQ(log.count(QStringLiteral("加入通话失败: unauthorized")), 1);
    for (const QString &line : log.lines)
        EXPECT_FALSE(line.contains(QStringLiteral("eyJ"))) << "no token in the log: " << line.toStdString();
}

// The caller's room: the options of every call, the media server of the settings, the token of the
// service, the microphone of a voice call and the camera of a video call; connected only when the peer
// comes, with the peer's video.
TEST_F(VideoChatTest, TheCallersRoomConnectsWhenThePeerArrives)
{
    // Mode 2, because a voice call would not switch on the camera that is checked below.
    ringAsCaller(2);
    FakeMediaRoom *r = room();
    ASSERT_NE(r, nullptr);
    const MediaRoom::RoomOptions o = r->options();
    EXPECT_EQ(o.cameraCapture.width, 960);
    EXPECT_EQ(o.cameraCapture.height, 540);
    EXPECT_EQ(o.cameraCapture.maxFrameRate, 15);
    EXPECT_TRUE(o.cameraCapture.frontCamera);
    EXPECT_EQ(o.videoPublish.maxFrameRate, 25);
    EXPECT_EQ(o.videoPublish.maxBitrate, 800000);
    EXPECT_EQ(o.videoPublish.codec, QStringLiteral("vp8"));
    EXPECT_EQ(o.videoPublish.backupCodec, QStringLiteral("vp8"));
    EXPECT_TRUE(o.videoPublish.simulcast && o.videoPublish.backupSimulcast);
    EXPECT_TRUE(o.audioCapture.noiseSuppression && o.audioCapture.voiceIsolation &&
                o.audioCapture.echoCancellation && o.audioCapture.autoGainControl &&
                o.audioCapture.highPassFilter && o.audioCapture.typingNoiseDetection);
    EXPECT_TRUE(o.audioPublish.dtx && o.audioPublish.red);
    EXPECT_EQ(o.audioPublish.maxBitrate, 24000);
    EXPECT_TRUE(o.adaptiveStream && o.dynacast && o.autoSubscribe);
    EXPECT_FALSE(o.speakerOutput);

    // Address and token come from different places: the first from the settings, the second from
    // the service.
    EXPECT_EQ(r->url(), Settings::mediaServerEndpoint());
    // The service's token names the call's channel as the room and this user as who joins.
    EXPECT_FALSE(r->token().isEmpty());
    EXPECT_EQ(r->name(), kChan);
    ASSERT_TRUE(r->localParticipant().has_value());
    EXPECT_EQ(r->localParticipant()->identity, kMe);
    // The service notes the token as channel, user id and user name, so one comparison covers all
    // three.
    EXPECT_EQ(LiveEndpoints::of(dev()).tokens(), QList<QString>{QStringLiteral("ch-1/me/Me")});
    // The order is checked too: joining switches the camera on before the microphone.
    EXPECT_EQ(r->toggles(), (QStringList{QStringLiteral("camera on"), QStringLiteral("microphone on")}));
    EXPECT_NE(vm().localVideoTrack(), nullptr);
    EXPECT_FALSE(vm().connected());
    EXPECT_FALSE(vm().busy());
    // The record must exist while the call rings, or the peer could not answer it. The invitation
    // may still be on its way, hence the wait.
    ASSERT_EQ(waiting().records().size(), 1);
    EXPECT_TRUE(test_wait::until([&] { return invitations(frames()) == 1; }));

    // Someone else in the room is not the call's peer.
    r->join(QStringLiteral("p9"));
    test_wait::drain();
    // The room now holds a second participant, but its id is not the peer's. Connecting on a mere
    // head count would start the clock here.
    EXPECT_FALSE(vm().connected());
    r->leave(QStringLiteral("p9"));
    test_wait::drain();
    EXPECT_FALSE(vm().idle()) << "a stranger leaving ends nothing";

    r->join(kPeer);
    r->publishVideo(kPeer);
    ASSERT_TRUE(test_wait::until([] { return vm().connected(); }));
    EXPECT_EQ(vm().remoteVideoTrack(), r->remoteVideoOf(kPeer)) << "the peer's picture";
    EXPECT_NE(vm().remoteVideoTrack(), nullptr);
    EXPECT_FALSE(vm().ringing());
    EXPECT_FALSE(vm().localInMainView());
    EXPECT_EQ(vm().duration(), 0s);
    // Once connected nobody needs to answer any more, so the record is deleted already at this
    // point and not at the end of the call.
    EXPECT_TRUE(test_wait::until([&] { return waiting().records().isEmpty(); }));
    ui_clock::advance(3s);
    // Time is counted from the connection. The second advance brings the call to 63 s, beyond the
    // 60 s of ringing, and it has to stay connected.
    EXPECT_EQ(vm().duration(), 3s);
    // The ring time-out no longer runs.
    ui_clock::advance(60s);
    EXPECT_TRUE(vm().connected());
    endCall();
}

// Events that come in an awkward order: every late step stops, and nothing runs twice.
TEST_F(VideoChatTest, LateRepliesAndEventsOfAnEndedOrChangedCallDoNothing)
{
    // The traces in this test stand outside their blocks and last until its end, so a failure
    // names the current part together with the earlier ones.
    SCOPED_TRACE("the peer joins while the waiting record is being made");
    {
        // The caller is in its room before the waiting record is made. Holding that request leaves
        // a gap in which the peer can already join.
        dev().holdPath(kCreate);
        startCall(outgoing(), true);
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        ASSERT_NE(room(), nullptr);
        room()->join(kPeer);
        ASSERT_TRUE(test_wait::until([] { return vm().connected(); }));
        // Counted after connecting, which may itself have asked for a delete. The late record
        // needs another one, or it would stay at the service for a call that is already running.
        const int deletes = int(dev().requestsFor(kDelete).size());
        dev().unholdPath(kCreate);
        dev().releaseHeld(kCreate);
        EXPECT_TRUE(test_wait::until([&] { return int(dev().requestsFor(kDelete).size()) > deletes; }));
        test_wait::drain();
        // Counts from the first frame of the test, which works because this is its first call.
        EXPECT_EQ(invitations(frames()), 0) << "nobody is left to invite";
        EXPECT_FALSE(vm().ringing());
        EXPECT_TRUE(vm().connected());
        endCall();
        ASSERT_TRUE(test_wait::until([&] { return waiting().records().isEmpty(); }));
    }
    SCOPED_TRACE("the callee is connected before any track of the caller");
    {
        nextChannel();
        ringAsCallee(2);
        run(vm().answerCall());
        EXPECT_TRUE(vm().connected());
        EXPECT_FALSE(vm().busy());
        // The callee does not wait for the caller to show up in the room: a successful answer
        // connects it, even without a participant or a picture.
        EXPECT_TRUE(room()->remoteParticipants().isEmpty());
        EXPECT_EQ(vm().remoteVideoTrack(), nullptr);
        EXPECT_TRUE(test_wait::until([&] { return waiting().records().isEmpty(); }));
        endCall();
    }
    SCOPED_TRACE("the answer says the caller gave up");
    {
        nextChannel();
        notices.clear();
        const qsizetype tokens = LiveEndpoints::of(dev()).tokens().size();
        // Starts without storing a waiting record, which is how a caller who has given up looks to
        // the callee.
        startCall(incoming(), false);
        run(vm().answerCall());
        EXPECT_TRUE(vm().idle());
        EXPECT_EQ(notices, QStringList{QStringLiteral("对方已挂断")});
        // The record is looked up before a token is requested, so an answer that comes too late
        // costs no join.
        EXPECT_EQ(LiveEndpoints::of(dev()).tokens().size(), tokens) << "no token asked for";
        EXPECT_EQ(rooms->rooms().size(), 0);
    }
    SCOPED_TRACE("hang-up while the token is held");
    {
        nextChannel();
        dev().holdPath(kToken);
        startCall(outgoing(), true);
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        EXPECT_TRUE(vm().busy());
        // Ends the call while the token request is still open. The reply released below then
        // belongs to a call that no longer exists.
        run(vm().finishCall());
        EXPECT_TRUE(vm().idle());
        dev().unholdPath(kToken);
        dev().releaseHeld(kToken);
        EXPECT_TRUE(test_wait::until([&] { return dev().heldCount() == 0; }));
        test_wait::drain();
        // The late token must not be used: a room joined now would have no call to close it.
        EXPECT_TRUE(rooms->rooms().isEmpty()) << "no room connects afterwards";
        EXPECT_TRUE(vm().idle());
        EXPECT_FALSE(vm().busy());
        // Counts over the whole test: the first call made its record, the two incoming calls make
        // none, and this one ended before it got that far.
        EXPECT_EQ(int(dev().requestsFor(kCreate).size()), 1) << "only the first call made a waiting record";
    }
    SCOPED_TRACE("two refusal frames end the call once");
    {
        nextChannel();
        connectAsCaller();
        QSignalSpy disposed(&vm(), &VideoChatVM::callDisposed);
        // The listener is called directly, twice in a row with no wait between, so the second
        // refusal meets a call that is already ending or gone.
        listener.onMessageReceived(QStringLiteral("fp-a"), session(kPeer), kRefusal, 18);
        listener.onMessageReceived(QStringLiteral("fp-b"), session(kPeer), kRefusal, 18);
        ASSERT_TRUE(test_wait::until([] { return vm().idle(); }));
        test_wait::drain();
        EXPECT_EQ(disposed.count(), 1);
        EXPECT_EQ(room(), nullptr);
    }
}

// The screen's hang-up ends its call once; the teardown takes the screen off its navigator.
TEST_F(VideoChatTest, TheScreensHangUpEndsItsCallOnceAndTakesTheScreenAway)
{
    waiting().keep(waitingRecord(incoming()));
    auto *screen = new VideoChatView(incoming(), false);
    navigator().pushPage(screen, Navigator::Transition::none);
    screen->followNavigator(&navigator());
    ASSERT_EQ(vm().callRoute(), screen);
    ASSERT_EQ(navigator().topPage(), screen);
    // The screen may be deleted together with its page. The guarded pointer turns null then, so
    // the later steps can tell.
    const QPointer<VideoChatView> guard(screen);

    run(screen->finishCall());
    EXPECT_TRUE(vm().idle());
    EXPECT_TRUE(test_wait::until([&] { return guard.isNull() || navigator().topPage() != screen; }))
        << "the screen left its navigator";
    // The callee hangs up before answering, which counts as refusing: a record of type 2 and a
    // refusal frame, both to the peer.
    EXPECT_TRUE(test_wait::until(
        [&] { return callRecords(frames()).size() == 1 && refusalsTo(frames()) == QStringList{kPeer}; }));
    EXPECT_EQ(callRecords(frames()).front().second.type, 2);
    // Only possible if the object still exists. A second hang-up on the same screen must not
    // produce another record.
    if (guard)
        run(guard->finishCall());
    test_wait::drain();
    EXPECT_EQ(callRecords(frames()).size(), 1) << "once per screen";
}

// Once the call is over, the screen's hang-up and answer find nothing to end or take.
TEST_F(VideoChatTest, AfterTheTeardownTheScreensRequestsDoNothing)
{
    connectAsCaller();
    // Waits for the invitation, so that it cannot arrive later and be counted as a frame sent
    // after the teardown.
    ASSERT_TRUE(test_wait::until([&] { return invitations(frames()) == 1; }));
    QSignalSpy disposed(&vm(), &VideoChatVM::callDisposed);
    run(vm().disposeVideo());
    // The second teardown finds nothing to do and does not announce the end again.
    run(vm().disposeVideo());
    EXPECT_EQ(disposed.count(), 1);
    const int before = frameCount();
    // Both requests have to return without a call. Sending a record here would need details that
    // the teardown has already cleared.
    run(vm().finishCall());
    run(vm().answerCall());
    test_wait::drain();
    EXPECT_EQ(frameCount(), before) << "no record and no refusal without a call";
    EXPECT_EQ(disposed.count(), 1);
    EXPECT_TRUE(vm().idle());
}

// ---------------------------------------------------------------- placing a call from the app

// A media service that can run no calls, as on a desktop without the media binary.
class NoCallsHere : public MediaRoomService {
public:
    // The check that placing and receiving calls rely on; with this answer neither opens a screen.
    bool available() const override { return false; }
    // Shown to the user as the toast of the refusal, so it is a text for people and not a code.
    QString unavailableReason() const override { return S::current()->call_desktop_unsupported(); }
};

// The form of a random UUID in lower case without braces: the third group begins with the version
// digit 4 and the fourth with one of 8, 9, a or b.
const QRegularExpression
    kRandomUuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));

// Each refusal in the order the checks run: a toast saying why, and neither a flag nor a page changes.
TEST_F(VideoChatTest, ACallThatMayNotStartIsRefusedWithItsReasonAndChangesNothing)
{
    const QString invalid = S::current()->call_user_invalid();
    // An open room is represented by the existence of this object, so a case opens it with
    // emplace() and closes it with reset().
    std::optional<RoomPresence> room;
    // `arrange` puts the obstacle in place and `undo` removes it. Both may be null when there is
    // nothing to do, so the loop tests them before calling.
    struct Case {
        const char *name;
        QString peer;
        std::function<void(VideoChatTest &)> arrange;
        std::function<void(VideoChatTest &)> undo;
        QString toast;
    };
    const Case cases[] = {
        {"peer \"null\"", QStringLiteral("null"), nullptr, nullptr, invalid},
        {"no peer", QString(), nullptr, nullptr, invalid},
        {"signed out", kPeer,
         [](VideoChatTest &) {
             // Only the id is removed. A user without one counts as signed out for placing a call.
             UserInfoVm::instance().patchCurrentUser([](AuthedInfo &u) { u.user_uid.reset(); });
         },
         [](VideoChatTest &t) { t.signInAgain(); }, invalid},
        {"another call runs", kPeer, [](VideoChatTest &t) { t.ringAsCaller(); }, nullptr,
         QStringLiteral("正在通话中")},
        {"a room is open", kPeer, [&room](VideoChatTest &) { room.emplace(); },
         [&room](VideoChatTest &) { room.reset(); }, S::current()->live_in_room_already()},
        {"no media here", kPeer,
         [](VideoChatTest &t) {
             // Replaces the fixture's service for this case; `undo` registers the fake rooms
             // again, which the following tests of the state depend on.
             t.fakes.registrar.registerService<MediaRoomService>(std::make_shared<NoCallsHere>());
         },
         [](VideoChatTest &t) { t.fakes.registrar.registerService<MediaRoomService>(t.rooms); },
         S::current()->call_desktop_unsupported()},
    };
    QWidget *context = navigator().topPage();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arrange)
            c.arrange(*this);
        // Noted after `arrange`, because one case starts a call there. The comparison then works
        // for a free and for a busy line alike.
        const bool busy = vm().callInProgress();
        const std::optional<CallEntity> running = vm().call();
        const int depth = navigator().depth();
        // A refused request returns null; the caller of goChatView has to expect that.
        EXPECT_EQ(CallUtils::goChatView(context, c.peer, QStringLiteral("小林"), 2), nullptr);
        EXPECT_EQ(IMToast::currentText(), c.toast);
        EXPECT_EQ(navigator().depth(), depth);
        EXPECT_EQ(vm().callInProgress(), busy);
        // True only in the case that opens a room, recognised by its toast.
        EXPECT_EQ(vm().roomInProgress(), c.toast == S::current()->live_in_room_already());
        ASSERT_EQ(vm().call().has_value(), running.has_value());
        if (running) {
            // The channel identifies the call, so the same channel means the running call was not
            // replaced by the refused one.
            EXPECT_EQ(vm().call()->chanId, running->chanId) << "the running call is left alone";
            EXPECT_TRUE(vm().ringing());
        }
        if (c.undo)
            c.undo(*this);
        // Ends the call of the busy case, which has no `undo` of its own.
        endCall();
    }
}

// Without a media backend an invitation is not put up either: its screen could never connect.
TEST_F(VideoChatTest, AnInvitationThisDesktopCannotConnectOpensNoScreen)
{
    fakes.registrar.registerService<MediaRoomService>(std::make_shared<NoCallsHere>());
    // openIncomingCall() is given only the record and no page, so the navigator is marked as root
    // for this check and unmarked afterwards.
    navigator().setRoot(true);
    EXPECT_FALSE(CallWaitingService::instance().openIncomingCall(incoming(2)));
    // Still only the blank page: the user is not shown a call that the desktop has no means to
    // join.
    EXPECT_EQ(navigator().depth(), 1);
    EXPECT_FALSE(vm().callInProgress());
    navigator().setRoot(false);
    fakes.registrar.registerService<MediaRoomService>(rooms);
}

// Every accepted call is a new room under a random channel: two calls to one peer are two rooms and two
// waiting records. A record without a mode (0) or with an unknown one calls by voice.
TEST_F(VideoChatTest, EachPlacedCallGetsItsOwnRandomChannelAndAKnownMode)
{
    // 2 stays a video call and 1 a voice call. 0 and the unknown 7 become 1, so a doubtful record
    // does not switch on the camera.
    const struct {
        int asked;
        std::int64_t placed;
    } modes[] = {{2, 2}, {1, 1}, {0, 1}, {7, 1}};
    QStringList channels;
    for (const auto &m : modes) {
        SCOPED_TRACE(m.asked);
        VideoChatView *screen =
            CallUtils::goChatView(navigator().topPage(), kPeer, QStringLiteral("小林"), m.asked);
        ASSERT_NE(screen, nullptr);
        // The screen is already on top when the function returns, and the call is set up in the
        // same step, so neither needs a wait.
        EXPECT_EQ(navigator().topPage(), screen);
        EXPECT_TRUE(vm().isCaller());
        ASSERT_TRUE(vm().call().has_value());
        // A reference into the current call, valid only while that call exists. The channel is
        // copied below because it is needed after the hang-up.
        const CallEntity &call = *vm().call();
        EXPECT_EQ(call.mode, m.placed);
        EXPECT_EQ(call.fromUserId, kMe);
        EXPECT_EQ(call.fromUserName, QStringLiteral("Me"));
        EXPECT_EQ(call.toUserId, kPeer);
        EXPECT_EQ(call.toUserName, QStringLiteral("小林"));
        // A type describes how a call ended, so a new one has none.
        EXPECT_FALSE(call.type.has_value());
        EXPECT_TRUE(kRandomUuid.match(call.chanId.value_or(QString())).hasMatch())
            << call.chanId->toStdString();
        channels << call.chanId.value_or(QString());
        const QString chanId = channels.back();
        // The record is made after the function has returned. Looking for this channel, and not
        // for any record, keeps one left by the previous call from passing.
        ASSERT_TRUE(test_wait::until([&] {
            for (const auto &record : waiting().records()) {
                if (record.record.value("chanId", std::string()) == chanId.toStdString())
                    return true;
            }
            return false;
        }));
        // The call has to be over before the next round, since a second call is refused while one
        // runs.
        run(screen->finishCall());
        endCall();
    }
    // Still four after doubles are removed, one for each round, so no channel was used twice
    // although the peer was the same.
    channels.removeDuplicates();
    EXPECT_EQ(channels.size(), 4);
}

// The choice sheet: three rows in this order; video and voice place the call from where the sheet was
// opened (here a pane with a navigator of its own), cancel places none.
TEST_F(VideoChatTest, TheChoiceSheetPlacesAVideoOrVoiceCallInTheNavigatorItWasOpenedFrom)
{
    // A navigator apart from the fixture's. If the call looked for the root navigator instead of
    // the one around its context, the screen would not appear here.
    Navigator pane;
    pane.pushPage(new QWidget, Navigator::Transition::none);
    QWidget *context = pane.topPage();
    // `row` is the object name of the button, which is independent of its caption and of the
    // language.
    const struct {
        const char *row;
        std::optional<std::int64_t> mode; // none: no call
    } cases[] = {{"callVideo", 2}, {"callVoice", 1}, {"callCancel", std::nullopt}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.row);
        // The sheet is opened anew in each round, as choosing a row closes it.
        ChoiceSheet *sheet = CallUtils::showSelect(context, kPeer, QStringLiteral("小林"));
        ASSERT_NE(sheet, nullptr);
        QStringList rows;
        for (const QPushButton *row : sheet->findChildren<QPushButton *>())
            rows << row->text();
        EXPECT_EQ(rows, (QStringList{QStringLiteral("视频通话"), QStringLiteral("语音通话"),
                                     S::current()->cancel()}));
        EXPECT_EQ(sheet->height(), ChoiceSheet::kHeight);
        sheet->findChild<QPushButton *>(QString::fromLatin1(c.row))->click();
        test_wait::drain();
        // Covers the cancel row as well: it has no mode, so no call may be in progress afterwards.
        EXPECT_EQ(vm().callInProgress(), c.mode.has_value());
        if (c.mode) {
            ASSERT_TRUE(vm().call().has_value());
            EXPECT_EQ(vm().call()->mode, *c.mode);
            auto *screen = qobject_cast<VideoChatView *>(pane.topPage());
            ASSERT_NE(screen, nullptr) << "the caller's screen opens in the pane";
            // The fixture's own navigator still has just its blank page.
            EXPECT_EQ(navigator().depth(), 1);
            run(screen->finishCall());
        }
        int sheets = 0;
        // The sheet is an entry of the pane's navigator, so its absence is checked there by kind.
        // The call screen may still be among the widgets, but it is of another kind.
        for (QWidget *w : pane.widgets())
            sheets += pane.kindOf(w) == Navigator::EntryKind::bottomSheet ? 1 : 0;
        EXPECT_EQ(sheets, 0) << "the sheet has gone";
        endCall();
    }
}

// A call record calls back through the same youth-mode gate as the chat's and the profile's call entries.
TEST_F(VideoChatTest, ACallRecordCallsBackOnlyPastTheYouthModeGate)
{
    QWidget *context = navigator().topPage();
    // Switches youth mode on with a code; the same code is needed below to switch it off.
    run(YouthModeService::instance().enable(QStringLiteral("1234")));
    ChatRowActions::standard().callBack(context, kPeer, QStringLiteral("小林"), 2);
    QWidget *dialog = nullptr;
    ASSERT_TRUE(test_wait::until([&] {
        // The refusal is a dialog of its own that the test has no pointer to, so it is searched by
        // object name among the widgets of the application.
        for (QWidget *w : QApplication::allWidgets()) {
            if (w->objectName() == QLatin1String("youthModeRefusalDialog"))
                dialog = w;
        }
        return dialog != nullptr;
    }));
    // The dialog is closed by its own button, so that it does not remain open for the second
    // attempt.
    for (QPushButton *b : dialog->findChildren<QPushButton *>()) {
        if (b->text() == QStringLiteral("我知道了"))
            b->click();
    }
    test_wait::drain();
    EXPECT_FALSE(vm().callInProgress());
    EXPECT_TRUE(run(YouthModeService::instance().disable(QStringLiteral("1234"))));

    // A call record without a mode passes 0, and the call placed from it is a voice call.
    ChatRowActions::standard().callBack(context, kPeer, QStringLiteral("小林"), 0);
    // The gate answers later, so the call is awaited. When it does not come, the message shows the
    // toast, which usually names the reason.
    ASSERT_TRUE(test_wait::until([] { return vm().call().has_value(); }))
        << IMToast::currentText().toStdString();
    EXPECT_EQ(vm().call()->toUserId, kPeer);
    EXPECT_EQ(vm().call()->mode, 1);
    auto *screen = qobject_cast<VideoChatView *>(navigator().topPage());
    ASSERT_NE(screen, nullptr);
    run(screen->finishCall());
    // The service is a singleton, so its state is cleared for the tests that follow.
    YouthModeService::instance().resetForTest();
}

// ---- Media controls ----

using Source = MediaRoom::TrackSource;

// The two texts that clients exchange about their cameras. They are compared exactly, so they must
// not be translated or changed in case.
const QString kOpen = QStringLiteral("openCamera");
const QString kClose = QStringLiteral("closeCamera");

// Whether the room sends this client's `source`: what the control must show.
bool liveIn(const FakeMediaRoom &r, Source source)
{
    // A muted track is still published, so both facts are needed: a track that is missing and one
    // that is muted look the same to the peer.
    const MediaRoom::LocalTrack t = r.localTrack(source);
    return t.published && !t.muted;
}

QStringList texts(const QList<FakeMediaRoom::SentData> &sent, qsizetype from = 0)
{
    // Starts at index `from`, so a test can leave out what was sent before its own step.
    QStringList out;
    for (qsizetype i = from; i < sent.size(); ++i)
        out << QString::fromUtf8(sent[i].payload);
    return out;
}

// The callee has switched `source` off on the ringing screen, then answered: the room has no such track.
void answerWithout(VideoChatTest &t, Source source, std::int64_t mode)
{
    // A free function for the case tables. It rings, switches the source off and answers, so the
    // join publishes no such track and the next switch-on has to create the first one.
    t.ringAsCallee(mode);
    // Starts the toggle of the wanted kind; the pending task is then moved into run(), which takes
    // it over and finishes it.
    auto toggling =
        source == Source::camera ? VideoChatTest::vm().setOpenCamera() : VideoChatTest::vm().setOpenAudio();
    foundations_test::run(std::move(toggling));
    foundations_test::run(VideoChatTest::vm().answerCall());
    ASSERT_TRUE(VideoChatTest::vm().connected());
}

// One row for both device tables. `prepare` leaves the control one press before the state under
// test; the loop makes that press, and the other members describe what follows.
struct ToggleCase {
    const char *name;
    // The call as the case needs it, and the refusal the room is to give.
    std::function<void(VideoChatTest &)> prepare;
    bool on;          // the control's flag afterwards
    QString notice;   // none when empty
    QStringList told; // camera: the texts the toggle sent to the peer
};

// A toggle leaves its flag showing what the room really has: after a refusal too, with the notice of the
// direction that failed. The camera tells the peer the state it ended in.
TEST_F(VideoChatTest, TheMicrophoneControlShowsWhatTheRoomSends)
{
    // In "switched on again" the preparation switches off and the measured press switches on. The
    // refusals are set last in the preparation, so they hit the measured press and not an earlier
    // one.
    const ToggleCase cases[] = {
        {"switched off", [](VideoChatTest &t) { t.connectAsCaller(); }, false, {}, {}},
        {"switched on again",
         [](VideoChatTest &t) {
             t.connectAsCaller();
             t.run(vm().setOpenAudio());
         },
         true,
         {},
         {}},
        {"switching on refused",
         [](VideoChatTest &t) {
             t.connectAsCaller();
             t.run(vm().setOpenAudio());
             t.room()->failNextEnable(Source::microphone, media_room_errors::kDevice);
         },
         false,
         S::current()->call_notice_mic_on_failed(),
         {}},
        {"first track refused",
         [](VideoChatTest &t) {
             // No track exists yet, so this failure happens while creating one. It must end like a
             // failed unmute: the flag off and the same notice.
             answerWithout(t, Source::microphone, 1);
             t.room()->failNextEnable(Source::microphone, media_room_errors::kDevice);
         },
         false,
         S::current()->call_notice_mic_on_failed(),
         {}},
        {"switching off refused",
         [](VideoChatTest &t) {
             // The other direction: when the microphone cannot be switched off, the control has to
             // say that it is still on, or the user would believe to be muted.
             t.connectAsCaller();
             t.room()->failNextDisable(Source::microphone, media_room_errors::kDevice);
         },
         true,
         S::current()->call_notice_mic_off_failed(),
         {}},
    };
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.name);
        nextChannel();
        c.prepare(*this);
        // Cleared, and the log opened, after the preparation, so that only the measured press is
        // counted.
        notices.clear();
        notice_test::DebugLines log;

        run(vm().setOpenAudio());

        EXPECT_EQ(vm().micOn(), c.on);
        // Compares with the room itself and not with the table alone, so the flag and the room
        // cannot drift apart unnoticed.
        EXPECT_EQ(liveIn(*room(), Source::microphone), c.on) << "the flag is the room's truth";
        // A failed toggle has to free the control too, or it would stay blocked for the rest of
        // the call.
        EXPECT_FALSE(vm().micBusy());
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        EXPECT_EQ(log.count(QStringLiteral("本地麦克风操作失败: device")), c.notice.isEmpty() ? 0 : 1);
        EXPECT_TRUE(room()->sentData().isEmpty()) << "the microphone tells the peer nothing";
        endCall();
    }
}

TEST_F(VideoChatTest, TheCameraControlShowsWhatTheRoomSendsAndTellsThePeer)
{
    // The told text follows the state the camera ended in, not the press: a refused switch-on
    // sends closeCamera and a refused switch-off sends openCamera.
    const ToggleCase cases[] = {
        {"switched off", [](VideoChatTest &t) { t.connectAsCaller(2); }, false, {}, {kClose}},
        {"switched on again",
         [](VideoChatTest &t) {
             t.connectAsCaller(2);
             t.run(vm().setOpenCamera());
         },
         true,
         {},
         {kOpen}},
        {"switching on refused",
         [](VideoChatTest &t) {
             t.connectAsCaller(2);
             t.run(vm().setOpenCamera());
             t.room()->failNextEnable(Source::camera, media_room_errors::kDevice);
         },
         false,
         S::current()->call_notice_camera_on_failed(),
         {kClose}},
        {"first track refused",
         [](VideoChatTest &t) {
             // Joining with the camera off has already told the peer so; the failed first
             // switch-on repeats closeCamera.
             answerWithout(t, Source::camera, 2);
             t.room()->failNextEnable(Source::camera, media_room_errors::kDevice);
         },
         false,
         S::current()->call_notice_camera_on_failed(),
         {kClose}},
        {"switching off refused",
         [](VideoChatTest &t) {
             t.connectAsCaller(2);
             t.room()->failNextDisable(Source::camera, media_room_errors::kDevice);
         },
         true,
         S::current()->call_notice_camera_off_failed(),
         {kOpen}},
        {"the peer cannot be told",
         [](VideoChatTest &t) {
             t.connectAsCaller(2);
             // Only the message to the peer fails here. The camera is off all the same, the user
             // gets no notice, and the failure goes to the log.
             t.room()->failNextPublishData(media_room_errors::kPublish);
         },
         false,
         {},
         {}},
    };
    for (const ToggleCase &c : cases) {
        SCOPED_TRACE(c.name);
        nextChannel();
        c.prepare(*this);
        notices.clear();
        notice_test::DebugLines log;
        // The preparation may already have sent camera texts, so only later ones are compared.
        const qsizetype sentBefore = room()->sentData().size();

        run(vm().setOpenCamera());

        EXPECT_EQ(vm().cameraOn(), c.on);
        EXPECT_EQ(liveIn(*room(), Source::camera), c.on) << "the flag is the room's truth";
        // With the camera off there is no local track to show, even though the room may still hold
        // a muted one.
        EXPECT_EQ(vm().localVideoTrack(), c.on ? room()->localVideo() : nullptr);
        EXPECT_FALSE(vm().cameraBusy());
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        EXPECT_EQ(log.count(QStringLiteral("本地摄像头操作失败: device")), c.notice.isEmpty() ? 0 : 1);
        EXPECT_EQ(texts(room()->sentData(), sentBefore), c.told);
        for (qsizetype i = sentBefore; i < room()->sentData().size(); ++i) {
            const MediaRoom::DataOptions &o = room()->sentData()[i].options;
            // The text goes out as an unreliable message without topic or named receivers, so the
            // receiving side has to check the sender itself.
            EXPECT_FALSE(o.reliable);
            EXPECT_TRUE(o.topic.isEmpty());
            EXPECT_TRUE(o.destinationIdentities.isEmpty()) << "to everyone in the room";
        }
        // An empty list occurs only in the case where sending failed, so exactly one log line must
        // explain it.
        if (c.told.isEmpty())
            EXPECT_EQ(log.count(QStringLiteral("发送消息失败: publish: refused by the test")), 1);
        endCall();
    }
}

// Switched before the room is joined, a control only changes what joining applies; a video call tells the
// peer once that the camera is off, and nothing when it is on.
TEST_F(VideoChatTest, ControlsSwitchedBeforeJoiningAreWhatTheJoinApplies)
{
    {
        SCOPED_TRACE("microphone off while ringing");
        ringAsCallee();
        // The room object exists while the callee's call rings, though it is not joined before the
        // answer. That is why its list of toggles can be checked this early.
        FakeMediaRoom *r = room();
        ASSERT_NE(r, nullptr);
        run(vm().setOpenAudio());
        EXPECT_FALSE(vm().micOn());
        EXPECT_FALSE(vm().micBusy());
        EXPECT_TRUE(r->toggles().isEmpty()) << "nothing reaches a room not joined";
        run(vm().answerCall());
        ASSERT_TRUE(vm().connected());
        // The join passes the choice on as "microphone off", and no track is published, so nothing
        // is recorded without the user wanting it.
        EXPECT_EQ(r->toggles(), QStringList{QStringLiteral("microphone off")});
        EXPECT_TRUE(r->publishedTracks().isEmpty());
        EXPECT_FALSE(vm().micOn());
        // The first press after the join has to publish a track, where a later one would only
        // unmute it.
        run(vm().setOpenAudio());
        EXPECT_EQ(r->publishedTracks(), QList<Source>{Source::microphone}) << "the first enable publishes";
        EXPECT_TRUE(vm().micOn());
        endCall();
    }
    {
        SCOPED_TRACE("camera off while ringing");
        nextChannel();
        ringAsCallee(2);
        FakeMediaRoom *r = room();
        run(vm().setOpenCamera());
        EXPECT_FALSE(vm().cameraOn());
        run(vm().answerCall());
        ASSERT_TRUE(vm().connected());
        test_wait::drain();
        // The peer assumes a camera that is on, so it must be told when a video call starts
        // without one. The opposite needs no message, as the last part shows.
        EXPECT_EQ(texts(r->sentData()), QStringList{kClose}) << "once, right after joining";
        EXPECT_FALSE(r->toggles().contains(QStringLiteral("camera on")));
        // The camera being off does not affect the microphone, which is published as usual.
        EXPECT_EQ(r->publishedTracks(), QList<Source>{Source::microphone});
        EXPECT_FALSE(vm().cameraOn());
        EXPECT_EQ(vm().localVideoTrack(), nullptr);
        endCall();
    }
    {
        SCOPED_TRACE("camera on");
        nextChannel();
        connectAsCaller(2);
        test_wait::drain();
        EXPECT_TRUE(room()->sentData().isEmpty());
        EXPECT_TRUE(vm().cameraOn());
        EXPECT_TRUE(vm().peerCameraOn());
        endCall();
    }
}

// While the call joins, no control does anything; while a toggle runs, its own kind waits for it.
TEST_F(VideoChatTest, ControlsWaitForTheJoinAndForTheirOwnToggle)
{
    {
        SCOPED_TRACE("while joining");
        // With the token held the call stays busy, so the four presses below fall into the middle
        // of the join.
        dev().holdPath(kToken);
        startCall(outgoing(2), true);
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        ASSERT_TRUE(vm().busy());
        // Each of these must return at once without a change. The join is applying the same
        // values, and a flag changed now would no longer match what the room gets.
        run(vm().setOpenAudio());
        run(vm().setOpenCamera());
        run(vm().setSwitchCamera());
        run(vm().setOpenSpeaker());
        EXPECT_TRUE(vm().micOn());
        EXPECT_TRUE(vm().cameraOn());
        EXPECT_TRUE(vm().frontCamera());
        EXPECT_FALSE(vm().speakerOn());
        dev().unholdPath(kToken);
        dev().releaseHeld(kToken);
        ASSERT_TRUE(test_wait::until([] { return !vm().busy(); }));
        // Exactly one switch-on per device, so the ignored presses were not stored and carried out
        // later.
        EXPECT_EQ(room()->toggles(),
                  (QStringList{QStringLiteral("camera on"), QStringLiteral("microphone on")}))
            << "the join applied the values untouched";
        endCall();
    }
    {
        SCOPED_TRACE("a second toggle while the first runs");
        nextChannel();
        ringAsCallee(2);
        // Both devices are switched off before the answer, so that a later switch-on has to
        // publish. Holding that publish is what keeps a toggle running.
        run(vm().setOpenAudio());
        run(vm().setOpenCamera());
        run(vm().answerCall());
        ASSERT_TRUE(vm().connected());
        FakeMediaRoom *r = room();
        r->holdNextPublish(Source::microphone);
        // The toggle starts with the call and runs until it waits for the publish, which is
        // therefore held already on the next line. The task is kept and finished after the
        // release.
        auto microphone = vm().setOpenAudio();
        ASSERT_TRUE(r->publishHeld());
        EXPECT_TRUE(vm().micBusy());
        // A press during the running toggle ends at once. If it were queued, it would switch the
        // microphone off again after the release.
        run(vm().setOpenAudio());
        EXPECT_EQ(r->toggles().count(QStringLiteral("microphone on")), 1);
        r->releaseHeldPublish();
        run(std::move(microphone));
        EXPECT_TRUE(vm().micOn());
        EXPECT_FALSE(vm().micBusy());

        r->holdNextPublish(Source::camera);
        auto camera = vm().setOpenCamera();
        ASSERT_TRUE(r->publishHeld());
        EXPECT_TRUE(vm().cameraBusy());
        run(vm().setOpenCamera());
        // Switching to another camera is blocked by the same busy flag, as it would work on a
        // track that is still being published.
        run(vm().setSwitchCamera());
        EXPECT_EQ(r->toggles().count(QStringLiteral("camera on")), 1);
        EXPECT_TRUE(vm().frontCamera()) << "no switch while the camera toggles";
        // Empty because no camera has been published in this call yet.
        EXPECT_EQ(r->currentCameraDeviceId(), QString());
        r->releaseHeldPublish();
        run(std::move(camera));
        EXPECT_TRUE(vm().cameraOn());
        EXPECT_FALSE(vm().cameraBusy());
        endCall();
    }
}

// A first track made for a call that ends meanwhile does not outlive it.
TEST_F(VideoChatTest, AFirstTrackOfACallThatEndedIsFreed)
{
    {
        SCOPED_TRACE("the call ends while the track is being published");
        answerWithout(*this, Source::microphone, 1);
        FakeMediaRoom *r = room();
        // Stops the first track between creation and publishing. The hub counts it as open, but no
        // call shows it yet.
        r->holdNextPublish(Source::microphone);
        auto toggling = vm().setOpenAudio();
        ASSERT_TRUE(r->publishHeld());
        EXPECT_EQ(rooms->openLocalTracks(), 1);
        notices.clear();
        // The teardown runs while the publish is still held, and the publish is not released in
        // this part: ending the call is what lets the toggle finish.
        run(vm().disposeVideo());
        run(std::move(toggling));
        EXPECT_TRUE(vm().idle());
        // An open track would keep the device in use after the call, so the count must return to
        // 0.
        EXPECT_EQ(rooms->openLocalTracks(), 0);
        EXPECT_TRUE(notices.isEmpty()) << "an ended call shows nothing of its devices";
        EXPECT_FALSE(vm().micBusy());
    }
    {
        SCOPED_TRACE("the track is published once the call has ended, before the room is left");
        nextChannel();
        answerWithout(*this, Source::microphone, 1);
        FakeMediaRoom *r = room();
        r->holdNextPublish(Source::microphone);
        auto toggling = vm().setOpenAudio();
        ASSERT_TRUE(r->publishHeld());
        // Holding the disconnect as well keeps the call in its teardown, so the publish can
        // succeed in a room that is about to be left.
        r->holdNextDisconnect();
        auto ending = vm().disposeVideo();
        ASSERT_TRUE(r->disconnectHeld());
        ASSERT_TRUE(vm().disposing());
        notice_test::DebugLines log;
        r->releaseHeldPublish();
        // The toggle finds its call ended when the publish returns and releases the track itself,
        // without waiting for the room to close.
        ASSERT_TRUE(
            test_wait::until([&] { return r->toggles().endsWith(QStringLiteral("microphone released")); }));
        EXPECT_EQ(rooms->openLocalTracks(), 0) << "freed before the room is left";
        // The disconnect is still held here, which proves the order: the track was freed first.
        EXPECT_TRUE(r->disconnectHeld());
        r->releaseHeldDisconnect();
        // The ending is finished first, then the toggle, so that no pending task outlives its
        // room.
        run(std::move(ending));
        run(std::move(toggling));
        EXPECT_TRUE(vm().idle());
        EXPECT_EQ(log.count(QStringLiteral("释放未使用媒体轨失败: publish")), 0);
    }
}

// The switch moves the published camera to the second listed device when the front flag (already flipped)
// is set, else to the first; without another device, or when the device refuses, the flag stays.
TEST_F(VideoChatTest, TheCameraSwitchPicksItsDeviceByTheFrontFlag)
{
    const QList<MediaRoom::VideoInput> two{{QStringLiteral("cam-a"), QStringLiteral("A")},
                                           {QStringLiteral("cam-b"), QStringLiteral("B")}};
    // Each case must leave the camera as it was. `inputs` is what the system lists at the moment
    // of the press, and an empty notice means that the press is ignored silently.
    struct Case {
        const char *name;
        QList<MediaRoom::VideoInput> inputs;
        std::function<void(VideoChatTest &)> prepare;
        QString notice;
    };
    const Case cases[] = {
        {"no camera listed", {}, nullptr, S::current()->call_notice_no_other_camera()},
        {"one camera", {two.front()}, nullptr, S::current()->call_notice_no_other_camera()},
        {"the device refuses", two,
         [](VideoChatTest &t) { t.room()->failNextSwitch(media_room_errors::kDevice); },
         S::current()->call_notice_switch_camera_failed()},
        {"camera off", two, [](VideoChatTest &t) { t.run(vm().setOpenCamera()); }, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        nextChannel();
        // The call connects with two cameras in every case, so all start on the same device; the
        // list of the case replaces them only afterwards.
        rooms->setVideoInputs(two);
        connectAsCaller(2);
        rooms->setVideoInputs(c.inputs);
        if (c.prepare)
            c.prepare(*this);
        notices.clear();
        notice_test::DebugLines log;
        // Read after the preparation and compared later, so the check does not depend on which
        // device that is.
        const QString device = room()->currentCameraDeviceId();

        run(vm().setSwitchCamera());

        // The flag may change during the attempt, but has to return to its old value when the
        // switch fails, or the next press would go the wrong way.
        EXPECT_TRUE(vm().frontCamera()) << "as before";
        EXPECT_FALSE(vm().cameraBusy());
        EXPECT_EQ(room()->currentCameraDeviceId(), device);
        EXPECT_EQ(notices, c.notice.isEmpty() ? QStringList() : QStringList{c.notice});
        // Only a refusal by the device is an error for the log. Having no other camera is a normal
        // answer and gives just the notice.
        EXPECT_EQ(log.count(QStringLiteral("切换摄像头失败: device")),
                  c.notice == S::current()->call_notice_switch_camera_failed() ? 1 : 0);
        endCall();
    }
    {
        // The call starts on the first camera: every press changes the picture, the first one too.
        SCOPED_TRACE("three presses with two cameras");
        nextChannel();
        // Set again, because the last case above may have left another list.
        rooms->setVideoInputs(two);
        connectAsCaller(2);
        // Start of the trace: front flag true, device "cam-a". The first press gives false and
        // "cam-b", the second true and "cam-a", the third false and "cam-b".
        ASSERT_EQ(room()->currentCameraDeviceId(), QStringLiteral("cam-a"));
        notices.clear();
        const struct {
            bool front;
            QString device;
        } presses[] = {{false, QStringLiteral("cam-b")},
                       {true, QStringLiteral("cam-a")},
                       {false, QStringLiteral("cam-b")}};
        for (const auto &press : presses) {
            run(vm().setSwitchCamera());
            EXPECT_EQ(vm().frontCamera(), press.front);
            EXPECT_EQ(room()->currentCameraDeviceId(), press.device);
            EXPECT_TRUE(vm().cameraOn());
            EXPECT_FALSE(vm().cameraBusy());
        }
        EXPECT_TRUE(notices.isEmpty());
        // Three switches and still one published camera: the track keeps its place in the room, so
        // the peer need not subscribe again.
        EXPECT_EQ(room()->publishedTracks().count(Source::camera), 1) << "switched in place";
        endCall();
    }
}

// The room's events reach the call only from the peer: its link's state, the peer's video coming and going,
// and the peer's two camera texts, exactly as written. A stranger in the room and the server change nothing.
TEST_F(VideoChatTest, OnlyThePeerChangesWhatTheCallShowsOfIt)
{
    connectAsCaller(2);
    FakeMediaRoom *r = room();
    const QString stranger = QStringLiteral("p9");
    r->join(stranger);
    // Filled by the steps that publish and used by the later ones that unsubscribe. The steps
    // therefore depend on each other and must run in this order.
    QString peerVideo, strangerVideo;
    enum Video { none, peers };
    // The expected values are the whole state after a step, not just its change. A step that
    // should have no effect repeats the values of the one before.
    struct Step {
        const char *name;
        std::function<void()> act;
        bool reconnecting;
        Video video;
        bool peerCameraOn;
    };
    // Makes a step that sends one data message. A missing sender stands for a message from the
    // server.
    const auto data = [r](std::optional<QString> from, QByteArray payload) {
        return [r, from, payload] { r->sendData(from, payload); };
    };
    // A dropped link and its return change only the reconnecting flag. After "closeCamera" the
    // peer's track is still there; only the flag says that it shows nothing, so both are checked
    // separately.
    const Step steps[] = {
        {"link lost", [r] { r->startReconnecting(); }, true, none, true},
        {"link back", [r] { r->finishReconnecting(); }, false, none, true},
        {"the peer's camera", [&] { peerVideo = r->publishVideo(kPeer); }, false, peers, true},
        {"a stranger's camera", [&] { strangerVideo = r->publishVideo(stranger); }, false, peers, true},
        {"the stranger's camera unsubscribed", [&] { r->setSubscribed(stranger, strangerVideo, false); },
         false, peers, true},
        {"the peer's camera unsubscribed", [&] { r->setSubscribed(kPeer, peerVideo, false); }, false, none,
         true},
        {"the stranger's camera again", [&] { r->setSubscribed(stranger, strangerVideo, true); }, false, none,
         true},
        {"the peer's camera again", [&] { r->setSubscribed(kPeer, peerVideo, true); }, false, peers, true},
        {"closeCamera from the peer", data(kPeer, "closeCamera"), false, peers, false},
        {"openCamera from the stranger", data(stranger, "openCamera"), false, peers, false},
        {"openCamera from the server", data(std::nullopt, "openCamera"), false, peers, false},
        {"OpenCamera from the peer", data(kPeer, "OpenCamera"), false, peers, false},
        {"openCamera from the peer", data(kPeer, "openCamera"), false, peers, true},
        {"'closeCamera ' from the peer", data(kPeer, "closeCamera "), false, peers, true},
        {"closeCamera from the stranger", data(stranger, "closeCamera"), false, peers, true},
        {"closeCamera from the server", data(std::nullopt, "closeCamera"), false, peers, true},
        {"malformed text from the peer",
         data(kPeer, QByteArray("close\xff\xfe"
                                "Camera")),
         false, peers, true},
        {"closeCamera from the peer again", data(kPeer, "closeCamera"), false, peers, false},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        // Many steps must change nothing, so there is no condition to wait for; draining gives a
        // wrong reaction the time to show.
        test_wait::drain();
        EXPECT_EQ(vm().reconnecting(), step.reconnecting);
        EXPECT_EQ(vm().peerCameraOn(), step.peerCameraOn);
        if (step.video == peers) {
            EXPECT_NE(vm().remoteVideoTrack(), nullptr);
            // Not being null is not enough: with a stranger's camera in the room as well, it has
            // to be the peer's track.
            EXPECT_EQ(vm().remoteVideoTrack(), r->remoteVideoOf(kPeer));
        } else {
            EXPECT_EQ(vm().remoteVideoTrack(), nullptr);
        }
        // No step may end the call, neither a lost link nor a malformed text.
        EXPECT_TRUE(vm().connected());
    }
    const QString log = diagnosticsLog();
    // Two texts came from the stranger and two from the server, and each is logged as dropped with
    // its reason. The line break in the pattern shows that nothing follows the reason, neither the
    // text nor the sender's id.
    EXPECT_EQ(log.count(QStringLiteral("call.data.dropped notFromPeer\n")), 2);
    EXPECT_EQ(log.count(QStringLiteral("call.data.dropped fromServer\n")), 2);
}

} // namespace

} // namespace video_chat_vm_test
