/*
 * Drives the call screen and its floating window with simulated clicks, key presses and room
 * events, then reads back what is visible. The CallScreenTest fixture builds a window, a root
 * navigator and a connected IM link; open(), caller() and connectedCaller() build on one another
 * to bring a call to the moment a test needs. The call itself lives in the VideoChatVM singleton,
 * so it outlasts the screen, and a test ends it with endCall() before it starts another. Results
 * that arrive later are awaited with test_wait::until. The last two tests exercise
 * FloatingRoomWindow alone, without a call.
 */
#include "tests/message/receive_test_fixture.h"

#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <memory>

#include "app/components/floating_room_window.h"
#include "app/components/overlay_host.h"
#include "app/components/video_view.h"
#include "app/desktop/desktop_call_host.h"
#include "app/im/global_web_socket_vm.h"
#include "app/im/im_client_platform.h"
#include "app/im/im_login_info.h"
#include "app/im/protocol.h"
#include "app/im/web_socket_manager.h"
#include "app/router/navigator.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/locale_tool.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/video_chat_view.h"
#include "devservice/call_endpoints.h"
#include "devservice/contact_endpoints.h"
#include "devservice/im_service.h"
#include "devservice/live_endpoints.h"
#include "l10n/s.h"
#include "tests/support/recording_screen_wake_lock.h"

// A control reads as its name, text and whether it is enabled in a failure.
inline void PrintTo(const VideoChatView::Control &control, std::ostream *out)
{
    *out << control.name.toStdString() << " \"" << control.text.toStdString() << "\""
         << (control.enabled ? "" : " (disabled)");
}

namespace video_chat_view_test {

namespace {

using namespace receive_test;
using namespace std::chrono_literals;
using Control = VideoChatView::Control;

// The other side of the call. The contact, the call record and the participant joining the fake
// room use this same id, which is how the call recognises its peer.
const QString kPeer = QStringLiteral("p1");
// Request path of the media token. Holding it at the devservice freezes a call in its joining
// state for as long as a test needs.
const QString kToken = QStringLiteral("io-live/api/live/token");
// Size of the test window. The drag test works out its limits from it: 900 - 64 = 836 is the
// largest x and 640 - 164 = 476 the largest y.
constexpr int kWidth = 900;
constexpr int kHeight = 640;

// A signed-in user whose IM link reaches the devservice, rooms from the fake room hub, a recording wake
// lock, and a window: the root overlay layer over the root navigator.
class CallScreenTest : public ReceiveTest {
protected:
    // The order matters: the base fixture first, then language, contacts and IM link, then the
    // services, and the window last, so that a screen opened by a test finds everything in place.
    void SetUp() override
    {
        ReceiveTest::SetUp();
        // The expected captions below are Chinese literals, so the strings are loaded for this
        // locale. The cases also read S::current(), which makes this step a precondition for
        // building them.
        S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")});
        WebSocketManager::loginAcceptanceDelay = std::chrono::milliseconds(0);
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kMe}, {"nickname", "Me"}});
        ContactEndpoints::of(dev()).addUser(Json{{"user_uid", kPeer}, {"nickname", "小林"}});
        WebSocketManager::create(ImLoginInfo{session(kMe), QStringLiteral("tok"), 0},
                                 std::make_shared<ChatMessageEventListener>());
        // Frames are counted at the devservice later on, so no test starts before the link is up.
        // A failed ASSERT here ends the set-up early and leaves the rest undone.
        ASSERT_TRUE(test_wait::until([] { return GlobalWebSocketVm::instance().isConnected(); }));
        // Registered before a screen exists, so that the screens of these tests take and release
        // this recording lock.
        fakes.registrar.registerService<ScreenWakeLockService>(wakeLock);
        // Without transitions a page change takes no animation time, and the depth checks need not
        // wait for one.
        Navigator::setTransitionDurationMs(0);
        window.resize(kWidth, kHeight);
        root = new Navigator(&window);
        root->setGeometry(window.rect());
        root->setRoot(true);
        // A blank page stays at the bottom of the stack. It makes depth 1 mean that the call
        // screen has gone, which is what the tests wait for.
        root->pushPage(new QWidget, Navigator::Transition::none);
        // The window itself is the overlay, so a floating window becomes its direct child and
        // floatingWindows() can find it.
        IMToast::setOverlayHost(&window);
        window.show();
    }
    // Takes things down in reverse: the call ends while its navigator and overlay still exist, and
    // the IM link goes last, so that frames of the ending can still be sent.
    void TearDown() override
    {
        endCall();
        test_wait::drain();
        IMToast::setOverlayHost(nullptr);
        // The navigator is a child of the window member, which is destroyed only after this
        // method. Deleting it here takes the pages away earlier, and Qt removes it from its
        // parent, so it is not deleted twice.
        delete root;
        WebSocketManager::disconnectIfPresent();
        test_wait::drain();
        // Undoes the locale loaded in SetUp, since the loaded strings are shared with the tests
        // that follow.
        S::load(LocaleTool::instance().locale());
        ReceiveTest::TearDown();
    }

public:
    static VideoChatVM &vm() { return VideoChatVM::instance(); }
    // Builds the record from the caller's point of view: an outgoing call runs from kMe to kPeer,
    // an incoming one the other way round, names included. The counter goes up first, so the first
    // call of a test is on "ch-1" and the second on "ch-2".
    CallEntity call(bool outgoing, std::int64_t mode)
    {
        CallEntity record;
        record.mode = mode;
        record.fromUserId = outgoing ? kMe : kPeer;
        record.fromUserName = outgoing ? QStringLiteral("Me") : QStringLiteral("小林");
        record.toUserId = outgoing ? kPeer : kMe;
        record.toUserName = outgoing ? QStringLiteral("小林") : QStringLiteral("Me");
        record.chanId = QStringLiteral("ch-%1").arg(++m_channels);
        return record;
    }
    // The screen on the root navigator, as the call's start or an incoming call puts it there.
    VideoChatView *open(const CallEntity &record, bool isCaller)
    {
        // An incoming call needs its waiting record at the service before it is answered. Without
        // one the answer finds that the caller gave up and ends the call.
        if (!isCaller)
            CallEndpoints::of(dev()).keep(waitingRecord(record));
        // The screen is pushed first and then told to follow the same navigator, so it is already
        // one of its pages when it starts to follow.
        auto *screen = new VideoChatView(record, isCaller);
        root->pushPage(screen, Navigator::Transition::none);
        screen->followNavigator(root);
        return screen;
    }
    VideoChatView *caller(std::int64_t mode)
    {
        VideoChatView *screen = open(call(true, mode), true);
        // EXPECT instead of ASSERT, because ASSERT returns without a value and this method has to
        // return the screen. After a failure the test therefore goes on with a call that does not
        // ring.
        EXPECT_TRUE(test_wait::until([] { return vm().ringing(); }));
        return screen;
    }
    // Continues from a ringing call. The peer joining is what connects it; mode 2 is the video
    // call, so only there does the peer publish a camera too.
    VideoChatView *connectedCaller(std::int64_t mode)
    {
        VideoChatView *screen = caller(mode);
        room()->join(kPeer, QStringLiteral("小林"));
        if (mode == 2)
            room()->publishVideo(kPeer);
        EXPECT_TRUE(test_wait::until([] { return vm().connected(); }));
        test_wait::drain();
        return screen;
    }
    // The newest room of the hub, or null when there is none. Helpers that use the result directly
    // rely on a call that has already made its room.
    FakeMediaRoom *room() const
    {
        const QList<FakeMediaRoom *> made = rooms->rooms();
        return made.isEmpty() ? nullptr : made.back();
    }
    // Copies the data frames from index `from` on. A test takes frameCount() before an action and
    // passes it here, which leaves out the frames of earlier steps.
    QList<Protocol> sentFrames(int from)
    {
        QList<Protocol> out;
        const QList<ImService::RecordedFrame> all = dev().im().framesOfType(Protocol::kData);
        for (int i = from; i < all.size(); ++i)
            out << *all[i].frame;
        return out;
    }
    int frameCount() { return int(dev().im().framesOfType(Protocol::kData).size()); }
    // The end types of the call records among `sent`, and how many refusal frames there are.
    static std::pair<QList<std::int64_t>, int> endings(const QList<Protocol> &sent)
    {
        QList<std::int64_t> types;
        int refusals = 0;
        // A frame with typeu 18 counts as a refusal. A chat message, typeu 3, is opened to see
        // whether its body is a call record, ty 13; other frames are skipped.
        for (const Protocol &p : sent) {
            refusals += p.typeu == 18 ? 1 : 0;
            if (p.typeu != 3)
                continue;
            const std::optional<MsgBodyRoot> body =
                MsgBodyRoot::fromJson(*json_util::parse(p.dataContent.value_or(QString())));
            // A record without a type is listed as -1 instead of being dropped, so it shows up as
            // a mismatch against the expected types.
            if (body && body->ty == 13)
                types << CallEntity::fromJson(*json_util::parse(*body->m)).type.value_or(-1);
        }
        return {types, refusals};
    }
    // Looks at direct children only, so a window floating on an overlay further down in the tree
    // is not counted.
    QList<FloatingRoomWindow *> floatingWindows()
    {
        return window.findChildren<FloatingRoomWindow *>(QString(), Qt::FindDirectChildrenOnly);
    }
    static void click(QWidget *widget, QPoint at = QPoint())
    {
        // A null point stands for the centre. QPoint(0, 0) is also null in Qt, so this helper
        // cannot click the top left corner.
        QTest::mouseClick(widget, Qt::LeftButton, {}, at.isNull() ? widget->rect().center() : at);
        test_wait::drain();
    }

    QWidget window;
    // Created in SetUp and deleted in TearDown, before the window that is its parent.
    Navigator *root = nullptr;
    // Shared with the service registrar, which lets a test read the held count and the reasons
    // while the screens use the lock.
    std::shared_ptr<RecordingScreenWakeLock> wakeLock = std::make_shared<RecordingScreenWakeLock>();

private:
    int m_channels = 0;
};

// The name is plain ASCII, but the caption is Chinese and has to be read as UTF-8 to compare
// equal.
Control ctl(const char *name, const char *text, bool enabled = true)
{
    return {QString::fromLatin1(name), QString::fromUtf8(text), enabled};
}

// What each side sees at each moment of a voice or a video call: the controls (never a loudspeaker), the
// texts, the video layer and the centre block.
TEST_F(CallScreenTest, EachSideAndMomentShowsItsControlsAndTexts)
{
    // `reach` brings a fresh call to the moment under test and returns its screen; the remaining
    // members are what that screen must show then. The order of controls and texts counts, because
    // whole lists are compared.
    struct Case {
        const char *name;
        std::function<VideoChatView *(CallScreenTest &)> reach;
        QList<Control> controls;
        QStringList texts;
        bool videoLayer;
        bool centre;
    };
    const Control minimize = ctl("minimize", "");
    const Case cases[] = {
        {"callee ringing, voice",
         [](CallScreenTest &t) { return t.open(t.call(false, 1), false); },
         {minimize, ctl("hangup", "挂断"), ctl("answer", "接听")},
         {QStringLiteral("小林"), QStringLiteral("邀请您语音通话...")},
         false,
         true},
        {"callee ringing, video",
         [](CallScreenTest &t) { return t.open(t.call(false, 2), false); },
         {minimize, ctl("flip", "翻转"), ctl("camera", "摄像头已开"), ctl("hangup", "挂断"),
          ctl("answer", "接听")},
         {QStringLiteral("小林"), QStringLiteral("邀请您视频通话...")},
         true,
         true},
        {"callee joining, video",
         [](CallScreenTest &t) {
             // With the token request held the answer cannot complete, so it is started detached
             // instead of being run to its end. One held request shows that joining has begun.
             t.dev().holdPath(kToken);
             VideoChatView *screen = t.open(t.call(false, 2), false);
             startDetached(vm().answerCall(), "answer");
             EXPECT_TRUE(test_wait::until([&] { return t.dev().heldCount() == 1; }));
             return screen;
         },
         {minimize, ctl("flip", "翻转", false), ctl("camera", "摄像头已开", false), ctl("hangup", "挂断"),
          ctl("answer", "接听", false)},
         {QStringLiteral("小林"), S::current()->call_connecting()},
         true,
         true},
        {"caller joining, voice",
         [](CallScreenTest &t) {
             // The caller needs no answer step: opening the screen starts the join, so holding the
             // token beforehand is enough to stop it there.
             t.dev().holdPath(kToken);
             VideoChatView *screen = t.open(t.call(true, 1), true);
             EXPECT_TRUE(test_wait::until([&] { return t.dev().heldCount() == 1; }));
             return screen;
         },
         {minimize, ctl("mic", "麦克风已开", false), ctl("hangup", "取消")},
         {QStringLiteral("小林"), S::current()->call_connecting()},
         false,
         true},
        {"caller waiting, voice",
         [](CallScreenTest &t) { return t.caller(1); },
         {minimize, ctl("mic", "麦克风已开"), ctl("hangup", "取消")},
         {QStringLiteral("小林"), QStringLiteral("等待对方接受邀请...")},
         false,
         true},
        {"connected, voice",
         [](CallScreenTest &t) { return t.connectedCaller(1); },
         {minimize, ctl("mic", "麦克风已开"), ctl("hangup", "挂断")},
         {QStringLiteral("00:00"), QStringLiteral("小林")},
         false,
         true},
        {"connected callee, video",
         [](CallScreenTest &t) {
             VideoChatView *screen = t.open(t.call(false, 2), false);
             // Runs the answer to its end. The callee counts as connected then although nobody
             // else is in the fake room, which is why the clock already reads 00:00.
             t.run(vm().answerCall());
             return screen;
         },
         {minimize, ctl("flip", "翻转"), ctl("camera", "摄像头已开"), ctl("mic", "麦克风已开"),
          ctl("hangup", "挂断")},
         {QStringLiteral("00:00")},
         true,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoChatView *screen = c.reach(*this);
        test_wait::drain();
        EXPECT_EQ(screen->visibleControls(), c.controls);
        // Goes through the controls the screen really shows, so a newly added control needs a
        // picture as well.
        for (const Control &shown : screen->visibleControls())
            EXPECT_FALSE(screen->control(shown.name)->icon().isNull())
                << shown.name.toStdString() << " has a picture";
        EXPECT_EQ(screen->visibleTexts(), c.texts);
        EXPECT_EQ(screen->videoLayer()->isVisibleTo(screen), c.videoLayer);
        EXPECT_EQ(screen->centreBlock()->isVisibleTo(screen), c.centre);
        EXPECT_EQ(wakeLock->heldCount(), 1) << "the display stays awake while the screen is up";
        // Done after each case, including those that held nothing. The path is released for new
        // requests first, then the waiting ones are let go, so the call can end and the next case
        // is not held.
        dev().unholdPath(kToken);
        dev().releaseHeld(kToken);
        endCall();
        // The screen has to leave by itself here; the test only ended the call.
        EXPECT_TRUE(test_wait::until([&] { return root->depth() == 1; })) << "the screen left with its call";
        EXPECT_EQ(wakeLock->heldCount(), 0);
    }
    // Seven cases give seven entries, so each screen took the lock once. A screen that took it
    // again while shown would raise the number.
    EXPECT_EQ(wakeLock->reasons.size(), 7);
    EXPECT_EQ(wakeLock->reasons.front(), QStringLiteral("通话中"));
}

// The clock runs only once connected; the reconnect note shows while the room reconnects, whether or not
// the bars show.
TEST_F(CallScreenTest, TheClockAndTheReconnectNote)
{
    VideoChatView *screen = caller(2);
    EXPECT_FALSE(screen->clockLabel()->isVisibleTo(screen));
    EXPECT_FALSE(screen->reconnectLabel()->isVisibleTo(screen));
    // The peer joins without publishing a camera. That is enough to connect, so the clock starts
    // although this video call has no picture of the peer yet.
    room()->join(kPeer);
    ASSERT_TRUE(test_wait::until([] { return vm().connected(); }));
    // The test clock moves by hand: 65 s are one minute and five seconds, hence "01:05". In a
    // connected video call the name is not shown beside it.
    ui_clock::advance(65s);
    EXPECT_EQ(screen->visibleTexts(), QStringList{QStringLiteral("01:05")});

    room()->startReconnecting();
    ASSERT_TRUE(test_wait::until([] { return vm().reconnecting(); }));
    EXPECT_EQ(screen->visibleTexts(),
              (QStringList{QStringLiteral("01:05"), S::current()->call_reconnecting()}));
    // A tap on a connected video call hides the bars. The reconnect note must survive it, because
    // it tells the user why the picture stands still.
    click(screen);
    EXPECT_FALSE(screen->topBar()->isVisibleTo(screen));
    EXPECT_TRUE(screen->reconnectLabel()->isVisibleTo(screen)) << "the note is no part of the bars";
    room()->finishReconnecting();
    ASSERT_TRUE(test_wait::until([] { return !vm().reconnecting(); }));
    EXPECT_FALSE(screen->reconnectLabel()->isVisibleTo(screen));
}

// Which video fills the screen and which one the small view shows, and what the taps on them do.
TEST_F(CallScreenTest, TheVideoViewsFollowTheCallAndTheTaps)
{
    VideoChatView *screen = caller(2);
    const std::shared_ptr<MediaVideoFrames> own = vm().localVideoTrack();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(screen->fullView()->source(), own) << "the caller's own camera fills the screen while it waits";
    EXPECT_FALSE(screen->smallView()->isVisibleTo(screen));

    // Two events are needed for the views to settle: joining connects the call, and publishing
    // gives it the peer's picture. The wait covers both.
    room()->join(kPeer);
    room()->publishVideo(kPeer);
    ASSERT_TRUE(test_wait::until([] { return vm().connected() && vm().remoteVideoTrack(); }));
    const std::shared_ptr<MediaVideoFrames> peer = vm().remoteVideoTrack();
    EXPECT_EQ(screen->fullView()->source(), peer);
    EXPECT_EQ(screen->smallView()->source(), own);
    EXPECT_TRUE(screen->smallView()->isVisibleTo(screen));
    EXPECT_EQ(screen->smallView()->size(), QSize(100, 200));
    // QRect::right() is the last column inside the rectangle, hence the extra 1. On a screen 900
    // wide it is 887, so the view begins at x = 788 and leaves a margin of 12.
    EXPECT_EQ(screen->smallView()->geometry().right(), screen->width() - 1 - 12) << "at the top right";

    // Exchanges the two sources. The bars staying visible shows that the tap did not also reach
    // the screen below, where it would have hidden them.
    click(screen->smallView());
    EXPECT_EQ(screen->fullView()->source(), own);
    EXPECT_EQ(screen->smallView()->source(), peer);
    EXPECT_TRUE(screen->bottomBar()->isVisibleTo(screen)) << "a tap on the small view only swaps";

    click(screen, QPoint(screen->width() / 2, screen->height() / 2));
    EXPECT_FALSE(screen->topBar()->isVisibleTo(screen));
    EXPECT_FALSE(screen->bottomBar()->isVisibleTo(screen));
    // A different spot from the tap before, away from the small view, so the bars come back
    // wherever the free area is tapped.
    click(screen, QPoint(40, screen->height() / 2));
    EXPECT_TRUE(screen->topBar()->isVisibleTo(screen));
    EXPECT_TRUE(screen->bottomBar()->isVisibleTo(screen));

    // The views are still swapped here, so the peer belongs in the small view. Its source becomes
    // null instead of showing the user's own picture twice.
    room()->sendData(kPeer, QByteArrayLiteral("closeCamera"));
    ASSERT_TRUE(test_wait::until([] { return !vm().peerCameraOn(); }));
    EXPECT_EQ(screen->fullView()->source(), own);
    EXPECT_EQ(screen->smallView()->source(), nullptr) << "the peer's view stays empty";
    // Swapping works with an empty view too: the empty side moves to the full view and the own
    // camera to the small one.
    click(screen->smallView());
    EXPECT_EQ(screen->fullView()->source(), nullptr);
    EXPECT_EQ(screen->smallView()->source(), own);
}

// A voice call has no video to tap: a tap leaves the bars where they are.
TEST_F(CallScreenTest, AVoiceCallKeepsItsBarsOnATap)
{
    VideoChatView *screen = connectedCaller(1);
    click(screen, QPoint(screen->width() / 2, screen->height() / 2));
    EXPECT_TRUE(screen->bottomBar()->isVisibleTo(screen));
    EXPECT_FALSE(screen->videoLayer()->isVisibleTo(screen));
}

// The back action never closes the screen: it ends the call as its hang-up does, once; the navigator
// closing the screen ends the call without a record.
TEST_F(CallScreenTest, BackEndsTheCallOnceAndClosingEndsItWithoutARecord)
{
    // `leave` is the action under test. `records` lists the end types of the call records it must
    // send and `refusals` the number of refusal frames, both counted from just before it.
    struct Case {
        const char *name;
        std::function<VideoChatView *(CallScreenTest &)> reach;
        std::function<void(CallScreenTest &)> leave;
        QList<std::int64_t> records;
        int refusals;
    };
    // The second Escape arrives with no wait after the first. It must find the ending already
    // under way and send nothing more.
    const auto escapeTwice = [](CallScreenTest &t) {
        QTest::keyClick(t.root, Qt::Key_Escape);
        QTest::keyClick(t.root, Qt::Key_Escape);
    };
    const Case cases[] = {
        {"back on an established call",
         [](CallScreenTest &t) { return t.connectedCaller(1); },
         escapeTwice,
         {4},
         0},
        {"back on a ringing callee",
         [](CallScreenTest &t) { return t.open(t.call(false, 1), false); },
         escapeTwice,
         {2},
         1},
        {"closed by its navigator",
         [](CallScreenTest &t) { return t.connectedCaller(2); },
         [](CallScreenTest &t) { t.root->pop(); },
         {},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        VideoChatView *screen = c.reach(*this);
        const QPointer<VideoChatView> guard(screen);
        // Taken after `reach`, so the invitation and other frames of setting up the call are left
        // out.
        const int before = frameCount();
        c.leave(*this);
        ASSERT_TRUE(test_wait::until([] { return vm().idle() && !vm().callInProgress(); }));
        // First waits for the expected records, then drains and compares again. Where no record is
        // expected the wait passes at once, and only the second comparison catches one that was
        // sent by mistake.
        EXPECT_TRUE(test_wait::until([&] { return endings(sentFrames(before)).first == c.records; }));
        test_wait::drain();
        EXPECT_EQ(endings(sentFrames(before)).first, c.records);
        EXPECT_EQ(endings(sentFrames(before)).second, c.refusals);
        EXPECT_TRUE(test_wait::until([&] { return root->depth() == 1; }));
        EXPECT_EQ(wakeLock->heldCount(), 0);
    }
}

// Minimising turns the screen into one floating window over the window's pages; a click on it brings a new
// screen back for the same call (the call host's when there is one); the wake lock follows the screen.
TEST_F(CallScreenTest, MinimiseAndRestoreKeepTheCallAndMoveTheWakeLock)
{
    VideoChatView *screen = connectedCaller(1);
    ASSERT_EQ(wakeLock->heldCount(), 1);
    // The spy is set up before the restore, so even a needless change signal would be noticed.
    QSignalSpy changes(&vm(), &VideoChatVM::changed);
    vm().restore();
    EXPECT_EQ(changes.count(), 0) << "nothing to restore while the screen is up";

    click(screen->control(QStringLiteral("minimize")));
    EXPECT_TRUE(vm().minimized());
    // A second request while already minimised must be ignored; the size check below would find
    // two windows otherwise.
    vm().minimize();
    ASSERT_EQ(floatingWindows().size(), 1);
    FloatingRoomWindow *floating = floatingWindows().front();
    EXPECT_EQ(vm().floatingWindow(), floating);
    EXPECT_EQ(floating->text(), QStringLiteral("通话中"));
    EXPECT_TRUE(floating->iconPath().endsWith(QStringLiteral("icon_video_chat_float_voice.svg")));
    EXPECT_TRUE(floating->isVisible());
    EXPECT_EQ(floating->size(), QSize(64, 64));
    // The screen goes while the call stays, so afterwards the call has no route and the display
    // may sleep again.
    EXPECT_TRUE(test_wait::until([&] { return root->depth() == 1; })) << "the screen left";
    EXPECT_TRUE(vm().connected()) << "the call goes on";
    EXPECT_EQ(vm().callRoute(), nullptr);
    EXPECT_EQ(wakeLock->heldCount(), 0);

    // The call host takes the screen back when there is one.
    auto *host = new DesktopCallHost(new QWidget);
    root->pushPage(host, Navigator::Transition::none);
    // The click restores the call. With a call host present the new screen is the one the host
    // presents, not a page pushed on the root navigator.
    click(floating);
    EXPECT_FALSE(vm().minimized());
    test_wait::drain();
    EXPECT_TRUE(floatingWindows().isEmpty());
    auto *restored = qobject_cast<VideoChatView *>(host->presented());
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(vm().callRoute(), restored);
    // The restored screen is a new object that reads its texts from the running call, so it starts
    // in the connected state and not with a ringing text.
    EXPECT_EQ(restored->visibleTexts(), (QStringList{QStringLiteral("00:00"), QStringLiteral("小林")}));
    EXPECT_EQ(wakeLock->heldCount(), 1);
    EXPECT_EQ(rooms->rooms().size(), 1) << "the same room";

    // Without a call host the root navigator takes it.
    restored->minimizeScreen();
    // The host must have let go of its screen before it is popped; the floating window sits on the
    // overlay and is not affected.
    ASSERT_TRUE(test_wait::until([&] { return host->presented() == nullptr; }));
    root->pop();
    ASSERT_EQ(floatingWindows().size(), 1);
    // The host is deleted before the click, so the restore finds none and has to fall back on the
    // root navigator.
    delete host;
    click(floatingWindows().front());
    test_wait::drain();
    EXPECT_NE(qobject_cast<VideoChatView *>(root->topPage()), nullptr);
    EXPECT_EQ(wakeLock->heldCount(), 1);

    // Ending the call from the floating window's time closes the window.
    qobject_cast<VideoChatView *>(root->topPage())->minimizeScreen();
    ASSERT_EQ(floatingWindows().size(), 1);
    // No screen exists at this point. The ending itself has to remove the floating window and
    // clear the minimised state.
    endCall();
    test_wait::drain();
    EXPECT_TRUE(floatingWindows().isEmpty());
    EXPECT_FALSE(vm().minimized());
    EXPECT_EQ(wakeLock->heldCount(), 0);
}

// Without the root overlay the floating window goes on the overlay the screen lies in, else on its window.
TEST_F(CallScreenTest, WithoutTheRootOverlayTheWindowFloatsOverTheScreensOwn)
{
    IMToast::setOverlayHost(nullptr);
    // A second overlay with a navigator of its own, lying inside the same window. This gives the
    // floating window two possible parents and shows that the nearer one is taken.
    auto *overlay = new OverlayHost(&window);
    overlay->setGeometry(window.rect());
    auto *inner = new Navigator;
    overlay->setContent(inner);
    inner->pushPage(new QWidget, Navigator::Transition::none);
    overlay->show();
    // Built by hand because open() always pushes on the root navigator.
    auto *screen = new VideoChatView(call(true, 1), true);
    inner->pushPage(screen, Navigator::Transition::none);
    screen->followNavigator(inner);
    ASSERT_TRUE(test_wait::until([] { return vm().ringing(); }));
    screen->minimizeScreen();
    ASSERT_NE(vm().floatingWindow(), nullptr);
    EXPECT_EQ(vm().floatingWindow()->parentWidget(), overlay);
    // The call is ended before its overlay is deleted, as both its screen and its floating window
    // are tied to it.
    endCall();
    delete overlay;

    // This screen is on the root navigator, with no overlay around it, so the window itself
    // becomes the parent.
    caller(1)->minimizeScreen();
    ASSERT_NE(vm().floatingWindow(), nullptr);
    EXPECT_EQ(vm().floatingWindow()->parentWidget(), &window);
    IMToast::setOverlayHost(&window);
}

// Dropping the floating window keeps it inside the window (and 100 above its bottom edge); the drop point
// is the call's floating offset, kept for the next call, and the window follows the window's size.
TEST_F(CallScreenTest, TheFloatingWindowIsDraggedWithinTheWindow)
{
    // The expected offset is the drop point less the grab point (10, 10), then clamped. (300, 200)
    // gives (290, 190); (950, 720) gives (940, 710) and is cut to (836, 476); (-40, -30) gives
    // (-50, -40) and is raised to (0, 0).
    const struct {
        const char *name;
        QPoint to; // where the pointer lets go, in the window
        QPointF offset;
    } drops[] = {
        {"inside", {300, 200}, {290, 190}},
        {"past the right and bottom", {kWidth + 50, kHeight + 80}, {kWidth - 64, kHeight - 164}},
        {"past the left and top", {-40, -30}, {0, 0}},
    };
    caller(2);
    vm().minimize();
    ASSERT_EQ(floatingWindows().size(), 1);
    FloatingRoomWindow *floating = floatingWindows().front();
    EXPECT_TRUE(floating->iconPath().endsWith(QStringLiteral("icon_video_chat_float_video.svg")));
    for (const auto &drop : drops) {
        SCOPED_TRACE(drop.name);
        const QPoint grab(10, 10);
        QTest::mousePress(floating, Qt::LeftButton, {}, grab);
        // Two moves: the first passes near the target to begin the drag, the second puts the
        // pointer exactly on it.
        QTest::mouseMove(floating, floating->mapFromParent(drop.to) + QPoint(0, 1));
        QTest::mouseMove(floating, floating->mapFromParent(drop.to));
        ASSERT_NE(floating->dragPicture(), nullptr);
        // During the drag the picture is not clamped and may leave the window; the limits apply on
        // release.
        EXPECT_EQ(floating->dragPicture()->pos(), drop.to - grab) << "the picture follows the pointer";
        EXPECT_FALSE(floating->findChild<QWidget *>(QStringLiteral("floatingRoomBody"))->isVisible())
            << "its place stays empty";
        QTest::mouseRelease(floating, Qt::LeftButton, {}, floating->mapFromParent(drop.to));
        EXPECT_EQ(floating->dragPicture(), nullptr);
        EXPECT_EQ(vm().floatOffset(), drop.offset);
        EXPECT_EQ(floating->pos(), drop.offset.toPoint());
        EXPECT_TRUE(vm().minimized()) << "a drag is no click";
    }
    // Shrinking to 600 by 400 allows at most (536, 236), so the window is moved in. Growing back
    // returns it to (836, 300), so the wanted offset is kept apart from the clamped position.
    vm().setFloatOffset(QPointF(kWidth - 64, 300));
    floating->setOffset(vm().floatOffset());
    window.resize(600, 400);
    EXPECT_EQ(floating->pos(), QPoint(600 - 64, 400 - 164)) << "kept inside a smaller window";
    window.resize(kWidth, kHeight);
    EXPECT_EQ(floating->pos(), QPoint(kWidth - 64, 300));

    endCall();
    EXPECT_EQ(vm().floatOffset(), QPointF(kWidth - 64, 300)) << "kept for the next call";
    // A voice call after a video call: the place belongs to the user's choice, not to a single
    // call or its kind.
    caller(1);
    vm().minimize();
    ASSERT_EQ(floatingWindows().size(), 1);
    EXPECT_EQ(floatingWindows().front()->pos(), QPoint(kWidth - 64, 300));
}

} // namespace

} // namespace video_chat_view_test

namespace floating_room_window_test {

namespace {

// The window keeps inside its layer and at least 100 above the layer's bottom edge, also on a layer too
// small to hold it.
TEST(FloatingRoomWindowPlace, OffsetsAreKeptInsideTheLayer)
{
    // The window is 64 by 64. In an area of 400 by 600 the limits are 400 - 64 = 336 and 600 - 64
    // - 100 = 436. In 50 by 150 both limits would be -14, so the offset falls back to 0. Fractions
    // are kept as they are.
    const struct {
        QPointF offset;
        QSizeF area;
        QPointF placed;
    } cases[] = {
        {{10, 20}, {400, 600}, {10, 20}}, {{400, 600}, {400, 600}, {336, 436}},
        {{-5, -9}, {400, 600}, {0, 0}},   {{336, 436}, {400, 600}, {336, 436}},
        {{30, 30}, {50, 150}, {0, 0}},    {{200.5, 7.25}, {400, 600}, {200.5, 7.25}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FloatingRoomWindow::clampOffset(c.offset, c.area), c.placed)
            << c.offset.x() << "," << c.offset.y() << " in " << c.area.width() << "x" << c.area.height();
}

// A press and release without moving (or moving less than a drag) is a click; the window stays put.
TEST(FloatingRoomWindowPointer, AShortMoveIsStillAClick)
{
    // Declared before the floating window, so it is destroyed after it. In the other order the
    // layer would delete a child that lives on the stack.
    QWidget layer;
    layer.resize(400, 600);
    FloatingRoomWindow window(QStringLiteral(":/assets/images/chat/icon_video_chat_float_voice.svg"),
                              QStringLiteral("会议中..."), &layer);
    window.setOffset(QPointF(50, 60));
    QSignalSpy clicks(&window, &FloatingRoomWindow::clicked);
    QSignalSpy moves(&window, &FloatingRoomWindow::moved);
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(20, 20));
    // One point in each direction is too little to start a drag, so no picture appears and the
    // release reports a click and no move.
    QTest::mouseMove(&window, QPoint(21, 21));
    EXPECT_EQ(window.dragPicture(), nullptr);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(21, 21));
    EXPECT_EQ(clicks.count(), 1);
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(window.pos(), QPoint(50, 60));
    EXPECT_EQ(window.text(), QStringLiteral("会议中..."));
}

} // namespace

} // namespace floating_room_window_test
