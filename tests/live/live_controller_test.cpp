// The live-room controller and the room's entry: a viewer's visit against the devservice's live rooms and the
// fake media server, with the streamer, an admin and a plain viewer played by the test.
#include <gtest/gtest.h>

#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <functional>

#include "app/components/confirm_dialog.h"
#include "app/provider/user_info_vm.h"
#include "app/router/login_router.h"
#include "app/utils/detached_task.h"
#include "app/views/live/end_live_view.h"
#include "app/views/chat/rows/chat_row_actions.h"
#include "app/views/live/live_entry.h"
#include "app/views/live/live_home_item.h"
#include "app/views/live/view/live_room_screen.h"
#include "app/views/live/view/live_sheets.h"
#include "app/views/meeting/room_presence.h"
#include "tests/live/live_room_fixture.h"
#include "l10n/s.h"

namespace live_controller_test {
namespace {

using namespace std::chrono_literals;
using live::LiveController;

// Plays whole visits to a live room and checks what the controller, its page and the service make
// of them. A test opens a page, feeds messages, joins and departures into the fake media room,
// drains the event loop and then reads the controller's state, the page on top and the requests
// received. Several tests run more than one visit in a row, so each visit has to be closed, and
// its scripted replies cleared, before the next begins. Pages are watched through QPointer, which
// turns null when the page is destroyed.
const QString kLeavePath = QStringLiteral("io-live/api/live/leave/room");
const QString kStopPath = QStringLiteral("io-live/api/live/close/broadcasting");
const QString kJoinPath = QStringLiteral("io-live/api/live/join/room");

// The tests lean on these values. My id is the single digit 7, so that an id such as 17 ends in it
// and a careless text match on message contents would show. The streamer, the admin and the viewer
// have different ids because the rights of a message follow its sender.
class LiveControllerTest : public LiveRoomFixture {
protected:
    LiveControllerTest()
        : LiveRoomFixture({.code = QStringLiteral("RC7"),
                           .no = QStringLiteral("707"),
                           .streamer = {"s1", "13800000011", "陈主播"},
                           .me = {"7", "13800000017", "Seven"},
                           .admin = {"m1", "13800000014", "Mod"},
                           .viewer = {"v1", "13800000015", "Viewer"},
                           .description = "欢迎来到直播间",
                           .moderated = true,
                           .window = QSize(400, 800)})
    {
    }
};

// A Qt message handler is a plain function pointer and cannot capture, so the lines it collects
// live in a global. The test clears it before each use.
QStringList liveControllerTestLog;
// While installed, this replaces the normal log output, so the previous handler must be put back
// afterwards.
void captureLiveControllerLog(QtMsgType, const QMessageLogContext &, const QString &line)
{
    liveControllerTestLog << line;
}

// The camera button: the listing names every camera, and a switch goes from the first camera to the second
// and from any other back to the first; with nothing to switch to or no listing it stays where it is.
TEST_F(LiveControllerTest, SwitchingTheCameraGoesToTheNextOneOrStays)
{
    LiveRoomPage *page = openPage();
    LiveController *c = page->controller();
    ASSERT_TRUE(room());
    run(room()->setCameraEnabled(true));
    // The third camera is held in d because c is already the controller; its id is still cam-c.
    const MediaRoom::VideoInput a{QStringLiteral("cam-a"), QStringLiteral("A")};
    const MediaRoom::VideoInput b{QStringLiteral("cam-b"), QStringLiteral("B")};
    const MediaRoom::VideoInput d{QStringLiteral("cam-c"), QStringLiteral("C")};
    // The expected log line is the prefix followed by the error text that failNextVideoInputs is
    // given below.
    const QString listingFailed =
        QStringLiteral("获取视频设备失败: ") + QString::fromLatin1(media_room_errors::kDevice);
    // One camera situation: the cameras offered, the one in use beforehand, whether listing them
    // fails, and then the expected listing, the camera in use after a switch and the log line.
    struct Row {
        const char *name;
        QList<MediaRoom::VideoInput> inputs;
        QString inUse;
        bool listingFails;
        QStringList listed;
        QString after;
        QString log;
    };
    // With three cameras, the first leads to cam-b, but cam-c leads back to cam-a and not to its
    // neighbour. Where the list is empty, has a single camera or cannot be read, the camera in use
    // stays.
    const Row rows[] = {
        {"no cameras", {}, a.deviceId, false, {}, a.deviceId, {}},
        {"the first in use", {a, b, d}, a.deviceId, false, {"cam-a", "cam-b", "cam-c"}, b.deviceId, {}},
        {"another in use", {a, b, d}, d.deviceId, false, {"cam-a", "cam-b", "cam-c"}, a.deviceId, {}},
        {"the only one in use", {a}, a.deviceId, false, {"cam-a"}, a.deviceId, {}},
        {"the listing fails", {a, b}, a.deviceId, true, {}, a.deviceId, listingFailed},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // The full set is offered first so that the row's starting camera can be selected, and the
        // set is cut down to the row's own only afterwards. That is how the first row has cam-a in
        // use with no cameras listed.
        hub->setVideoInputs({a, b, d});
        run(room()->switchCamera(row.inUse));
        hub->setVideoInputs(row.inputs);

        liveControllerTestLog.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLiveControllerLog);
        // A failure is armed for the next listing alone. Listing and switching each ask for the
        // cameras, so it is armed again before the switch.
        if (row.listingFails)
            room()->failNextVideoInputs(QString::fromLatin1(media_room_errors::kDevice));
        const QList<QString> listed = run(c->getVideoDevices());
        if (row.listingFails)
            room()->failNextVideoInputs(QString::fromLatin1(media_room_errors::kDevice));
        run(c->switchCamera());
        // Restored before the checks, so that whatever they print goes the usual way and the next
        // row saves the right handler as previous.
        qInstallMessageHandler(previous);

        EXPECT_EQ(listed, row.listed);
        EXPECT_EQ(room()->currentCameraDeviceId(), row.after);
        const QStringList expectedLog =
            row.log.isEmpty() ? QStringList() : QStringList{row.log, row.log}; // the listing, then the switch
        // Other parts may log in the meantime, so just the lines that mention a video device or a
        // camera are compared.
        QStringList cameraLines;
        for (const QString &line : std::as_const(liveControllerTestLog))
            if (line.contains(QStringLiteral("视频设备")) || line.contains(QStringLiteral("摄像头")))
                cameraLines << line;
        EXPECT_EQ(cameraLines, expectedLog);
    }
}

} // namespace

// One visit, one message after another: who may change what, and the likes and follows of the viewer.
TEST_F(LiveControllerTest, MessagesActOnlyFromTheirSenderAndTheViewersOwnActions)
{
    // The steps below build on one another in a single visit, so moving one changes what the later
    // ones start from.
    LiveRoomPage *page = openPage();
    LiveController *c = page->controller();
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->liveInfo());
    EXPECT_TRUE(c->isAdmin()) << "roomAdmin holds my id";
    EXPECT_TRUE(c->bulletScreenOpen());
    QStringList toasts;
    // The controller is also the context object, so the connection ends with it. The list itself
    // lives in the test and can still be read after the page is gone.
    QObject::connect(c, &LiveController::toastShown, c, [&](const QString &t) { toasts << t; });
    // The entrance was published and shown.
    ASSERT_FALSE(room()->sentData().isEmpty());
    EXPECT_EQ(json_util::parse(room()->sentData().front().payload)->value("msgType", -1), 10);
    EXPECT_EQ(c->chatList().back().msgType, 10);
    EXPECT_TRUE(c->timerRunning());

    // The sender is optional because a message may come without one; the table uses nullopt for
    // the server.
    const std::optional<QString> fromStreamer = streamer.uid, fromAdmin = admin.uid, fromViewer = viewer.uid;
    struct Row {
        const char *name;
        std::optional<QString> sender;
        QByteArray payload;
        std::function<void()> check;
    };
    // The rows run in order on one controller, and many checks depend on the row before. "7---"
    // takes my admin right and "7" gives it back; after that "17---" and the viewer's "7---" must
    // leave it in place. In the same way the ban set by message 6 has to survive a 7 for v1 before
    // the server's 7 for me lifts it.
    const Row rows[] = {
        {"1 \"7---\" from the streamer", fromStreamer, envelope(1, "7---"),
         [&] { EXPECT_FALSE(c->isAdmin()); }},
        {"1 \"7\" from the streamer", fromStreamer, envelope(1, "7"), [&] { EXPECT_TRUE(c->isAdmin()); }},
        {"1 \"17---\" names someone else", fromStreamer, envelope(1, "17---"),
         [&] { EXPECT_TRUE(c->isAdmin()); }},
        {"1 \"7---\" from a plain viewer", fromViewer, envelope(1, "7---"),
         [&] { EXPECT_TRUE(c->isAdmin()); }},
        {"2 \"0\" from a plain viewer", fromViewer, envelope(2, "0"),
         [&] { EXPECT_TRUE(c->bulletScreenOpen()); }},
        {"2 \"0\" from the admin", fromAdmin, envelope(2, "0"), [&] { EXPECT_FALSE(c->bulletScreenOpen()); }},
        {"5 naming another from the admin", fromAdmin, envelope(5, "v1"),
         [&] {
             // A kick that names v1 must neither warn me nor make me leave. The empty list also
             // lets the kick at the end expect exactly one toast.
             EXPECT_TRUE(toasts.isEmpty());
             EXPECT_EQ(requests(kLeavePath), 0);
         }},
        {"6 for another", fromAdmin, envelope(6, "v1"), [&] { EXPECT_FALSE(c->isBanned()); }},
        {"6 for me from a plain viewer", fromViewer, envelope(6, "7"), [&] { EXPECT_FALSE(c->isBanned()); }},
        {"6 for me from the admin", fromAdmin, envelope(6, "7"), [&] { EXPECT_TRUE(c->isBanned()); }},
        {"7 for another", fromAdmin, envelope(7, "v1"), [&] { EXPECT_TRUE(c->isBanned()); }},
        {"7 for me from the server", std::nullopt, envelope(7, "7"), [&] { EXPECT_FALSE(c->isBanned()); }},
        {"8 \"0\" hides the picture", fromStreamer, envelope(8, "0"),
         [&] { EXPECT_EQ(c->liveSet()->securityCamera, 0); }},
        {"8 \"1\" shows it", fromStreamer, envelope(8, "1"),
         [&] { EXPECT_EQ(c->liveSet()->securityCamera, 1); }},
        {"0 whose writer is not its sender", fromViewer,
         envelope(0, QStringLiteral(R"({"name":"假","content":"hi","userId":"m1","msgType":0})")),
         [&] { EXPECT_NE(c->chatList().back().content, QStringLiteral("hi")); }},
        {"0 from its writer", fromViewer,
         envelope(0, QStringLiteral(R"({"name":"V","content":"hello","userId":"v1","msgType":0})")),
         [&] { EXPECT_EQ(c->chatList().back().content, QStringLiteral("hello")); }},
        {"not UTF-8", fromViewer, QByteArray("\xff\xfe{", 3), [&] { EXPECT_TRUE(c->room()); }},
    };
    for (const Row &row : rows) {
        room()->sendData(row.sender, row.payload, QString(), false);
        // Delivery goes through the event loop, so the check has to wait until the queue has been
        // worked off.
        test_wait::drain();
        SCOPED_TRACE(row.name);
        row.check();
    }

    // Likes: 3 then 2, each told to the room; a refused report (none at all) changes nothing.
    const std::int64_t likes = c->liveInfo()->likeCount.value_or(0);
    // Remembered as an index too: the entry at this position is the first message published after
    // this point.
    const qsizetype sent = room()->sentData().size();
    // My likes are counted once, although each is also published to the room: 3 and 2 raise the
    // count by 5 and add two messages, the first of them a message 12 with content "3".
    run(c->liveRoomLike(3));
    run(c->liveRoomLike(2));
    test_wait::drain();
    EXPECT_EQ(c->liveInfo()->likeCount.value_or(0), likes + 5);
    ASSERT_EQ(room()->sentData().size(), sent + 2);
    EXPECT_EQ(room()->sentData()[sent].payload, envelope(12, "3"));
    // A like of zero must change neither the count nor the number of published messages, so both
    // are compared with the values from before.
    run(c->liveRoomLike(0));
    test_wait::drain();
    EXPECT_EQ(c->liveInfo()->likeCount.value_or(0), likes + 5);
    EXPECT_EQ(room()->sentData().size(), sent + 2);

    // Following: 2 → 1 → 2.
    EXPECT_EQ(c->liveInfo()->isFollower, 2);
    // The same call follows and unfollows, depending on the current state, so two calls end where
    // they began.
    run(c->liveRoomAttention());
    EXPECT_EQ(c->liveInfo()->isFollower, 1);
    run(c->liveRoomAttention());
    EXPECT_EQ(c->liveInfo()->isFollower, 2);

    // Kicked by the admin: the toast, the leave, the page closes.
    const QPointer<LiveRoomPage> guard(page);
    // Closing the page destroys the controller with it, so from here on c must not be used; the
    // checks read the test's own list and the service's requests.
    room()->sendData(fromAdmin, envelope(5, "7"), QString(), false);
    EXPECT_TRUE(test_wait::until([&] { return !guard; }));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("您已被踢出直播间")});
    // The one request of the whole visit: the earlier kick of v1 caused none.
    EXPECT_EQ(requests(kLeavePath), 1);
}

// Likes notices (message 12) count only a burst's worth each, up to a bound per viewer in a visit; a huge or
// negative number counts nothing, and the count never wraps.
TEST_F(LiveControllerTest, LikesFromViewersCountWithinTheirBounds)
{
    LiveRoomPage *page = openPage();
    LiveController *c = page->controller();
    ASSERT_TRUE(c && c->liveInfo());
    // fromServer is left without a value, which marks a message that has no sender.
    const std::optional<QString> fromViewer = viewer.uid, fromAdmin = admin.uid, fromServer;
    struct Row {
        const char *name;
        std::optional<QString> sender;
        QString content;
        std::int64_t added;
    };
    // A number past the bound adds nothing at all; it is not cut down to the bound. 2^63-1 is the
    // largest 64-bit value, so adding it to a count above zero would overflow. The two accepted
    // viewer rows, 3 and one full burst, use up part of that viewer's allowance, which the sum
    // after the loop takes into account.
    const Row rows[] = {
        {"3 from a viewer", fromViewer, QStringLiteral("3"), 3},
        {"a burst at the bound", fromViewer, QString::number(LiveController::kMaxLikesPerNotice),
         LiveController::kMaxLikesPerNotice},
        {"one past the bound", fromViewer, QString::number(LiveController::kMaxLikesPerNotice + 1), 0},
        {"2^63-1", fromViewer, QStringLiteral("9223372036854775807"), 0},
        {"2^63-1 again", fromAdmin, QStringLiteral("9223372036854775807"), 0},
        {"-10^12", fromViewer, QStringLiteral("-1000000000000"), 0},
        {"not a number", fromViewer, QStringLiteral("12abc"), 0},
        {"empty", fromViewer, QString(), 0},
        {"2^63-1 from the server", fromServer, QStringLiteral("9223372036854775807"), 0},
        {"7 from the server", fromServer, QStringLiteral("7"), 7},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Read afresh for each row, because accepted likes stay in the count and the rows add up.
        const std::int64_t before = c->liveInfo()->likeCount.value_or(0);
        room()->sendData(row.sender, envelope(12, row.content), QString(), false);
        test_wait::drain();
        EXPECT_EQ(c->liveInfo()->likeCount.value_or(0) - before, row.added);
    }

    // One viewer's notices stop adding at the bound of a visit; another viewer's still count.
    const std::int64_t start = c->liveInfo()->likeCount.value_or(0);
    const std::int64_t burst = LiveController::kMaxLikesPerNotice;
    // Enough to pass the bound whatever the two constants are: the division drops less than one
    // burst, and five more are added.
    const std::int64_t notices = LiveController::kMaxLikesPerSender / burst + 5;
    for (std::int64_t i = 0; i < notices; ++i)
        room()->sendData(fromViewer, envelope(12, QString::number(burst)), QString(), false);
    test_wait::drain();
    const std::int64_t viewerTotal = c->liveInfo()->likeCount.value_or(0) - start;
    // The table already spent 3 and one burst of this viewer's allowance, so exactly the rest may
    // still be added. The total meets the bound to the unit: a notice that would cross it counts
    // for what is left and later ones count nothing.
    EXPECT_EQ(viewerTotal, LiveController::kMaxLikesPerSender - 3 - burst);
    // The admin's allowance is separate and untouched, since the oversized notice in the table
    // added nothing. These 5 therefore count in full.
    room()->sendData(fromAdmin, envelope(12, QStringLiteral("5")), QString(), false);
    test_wait::drain();
    EXPECT_EQ(c->liveInfo()->likeCount.value_or(0) - start, viewerTotal + 5);
    EXPECT_GE(c->liveInfo()->likeCount.value_or(0), 0);
}

// The page's lifetime: the streamer leaving ends the visit with the end view and no leave request; the
// streamer's end of the live reports the seconds spent; closing the page always disconnects.
TEST_F(LiveControllerTest, ThePageEndsTheVisitWhicheverWayItCloses)
{
    {
        const QPointer<LiveRoomPage> page = openPage();
        ASSERT_TRUE(page);
        // An open page holds both the room presence and one wake lock; the checks after the
        // departure expect both to be given back.
        EXPECT_TRUE(RoomPresence::held());
        EXPECT_EQ(wakeLock->heldCount(), 1);
        // The streamer has to join and publish before leaving, because it is the departure of
        // someone present that ends the visit.
        room()->join(streamer.uid, QStringLiteral("陈主播"));
        room()->publishVideo(streamer.uid);
        test_wait::drain();
        EXPECT_EQ(page->controller()->videoTrack(), streamer.uid);
        room()->leave(streamer.uid);
        // First the page goes, then the end view is on top. No leave request is expected, as it is
        // the streamer and not the viewer who ended it.
        EXPECT_TRUE(test_wait::until([&] { return !page; }));
        EXPECT_TRUE(test_wait::until([&] { return qobject_cast<live::EndLiveView *>(top()) != nullptr; }));
        EXPECT_EQ(requests(kLeavePath), 0);
        EXPECT_TRUE(test_wait::until([&] { return !RoomPresence::held(); }));
        EXPECT_TRUE(test_wait::until([&] { return room() == nullptr; })) << "the media room left and went";
        EXPECT_EQ(wakeLock->heldCount(), 0);
        // Takes the end view away, so that the second visit starts from the same stack as the
        // first.
        m_host->pop();
        test_wait::drain();
    }
    {
        // 90 ticks, then the end of the live, confirmed.
        const QPointer<LiveRoomPage> page = openPage();
        LiveController *c = page->controller();
        // The clock is moved by hand, so no real time passes. Ninety periods must make 90 seconds,
        // which means that one tick stands for one second of the live.
        for (int i = 0; i < 90; ++i)
            ui_clock::advance(LiveController::tickPeriod);
        EXPECT_EQ(c->liveDuration(), std::chrono::seconds(90));
        // Started detached because endLive waits for the confirmation; running it to its end here
        // would block before the test could click the button.
        startDetached(c->endLive(), "test endLive");
        test_wait::drain();
        auto *dialog = qobject_cast<ConfirmDialog *>(top());
        ASSERT_TRUE(dialog);
        dialog->confirmButton()->click();
        EXPECT_TRUE(test_wait::until([&] { return !page; }));
        ASSERT_EQ(requests(kStopPath), 1);
        const std::optional<Json> sent = dev().requestsFor(kStopPath).front().newData;
        ASSERT_TRUE(sent);
        // Comparing the dumped text also checks the type: a number dumps as 90, a string would
        // come out with quotes around it.
        EXPECT_EQ(sent->value("liveDuration", Json()).dump(), "90");
        EXPECT_TRUE(test_wait::until([&] { return qobject_cast<live::EndLiveView *>(top()) != nullptr; }));
        EXPECT_TRUE(test_wait::until([&] { return !RoomPresence::held(); }));
    }
}

// Leaving: no answer at all closes the page; a refusal keeps it, and the next back request closes it.
TEST_F(LiveControllerTest, LeavingClosesThePageAlsoWithoutTheService)
{
    {
        // The connection is dropped, so leaveRoom gets no answer of either kind. The page must
        // close all the same, or a viewer without network could not get out.
        const QPointer<LiveRoomPage> page = openPage();
        DevService::Reply dropped;
        dropped.abort = true;
        dev().setReply(kLeavePath, dropped);
        startDetached(page->controller()->leaveRoom(), "test leave");
        EXPECT_TRUE(test_wait::until([&] { return !page; }));
        // A reply set with setReply stays in force, so it is removed here before the next visit.
        dev().clearScripts();
    }
    {
        const QPointer<LiveRoomPage> page = openPage();
        // The refusal stays scripted for both attempts, so the second one closes the page without
        // a better answer from the service.
        dev().setReply(kLeavePath,
                       DevService::jsonReply(Json{{"status", 10001}, {"msg", nullptr}, {"data", nullptr}}));
        run(page->controller()->leaveRoom());
        // A page is destroyed through the event loop. Without draining, the pointer could still be
        // set although the page was on its way out, and the next check would prove nothing.
        test_wait::drain();
        EXPECT_TRUE(page) << "a refused leave stays";
        run(page->controller()->leaveRoom());
        test_wait::drain();
        EXPECT_FALSE(page);
        EXPECT_TRUE(test_wait::until([&] { return !RoomPresence::held(); }));
        dev().clearScripts();
    }
}

// Refused settings: no media room, the presence held until the page closes; a refused connect: caught,
// the page stays, empty.
TEST_F(LiveControllerTest, RefusedSettingsOrConnectLeaveAnEmptyPage)
{
    {
        dev().setReply(QStringLiteral("io-live/api/live/set/query/function"),
                       DevService::jsonReply(Json{{"status", 10001}, {"msg", nullptr}, {"data", nullptr}}));
        auto *page = new LiveRoomPage(token(), kNo, kCode, false);
        const QPointer<LiveRoomPage> guard(page);
        m_host->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(settled());
        test_wait::drain();
        // The settings are needed before a media room is made, so a refusal means that the hub
        // never created one, not that one was closed again.
        EXPECT_EQ(hub->rooms().size(), 0);
        EXPECT_FALSE(page->controller()->room());
        // The presence outlasts the failed entry and is given back when the page goes. In the
        // refused connect below it is given back while the page is still open.
        EXPECT_TRUE(RoomPresence::held());
        m_host->pop();
        EXPECT_TRUE(test_wait::until([] { return !RoomPresence::held(); }));
        dev().clearScripts();
    }
    {
        // The failure applies to the next connect alone, so it has to be armed before the page is
        // pushed.
        hub->failNextConnect(QString::fromLatin1(media_room_errors::kUnauthorized));
        auto *page = new LiveRoomPage(token(), kNo, kCode, false);
        const QPointer<LiveRoomPage> guard(page);
        m_host->pushPage(page, Navigator::Transition::none);
        ASSERT_TRUE(settled());
        test_wait::drain();
        ASSERT_TRUE(guard) << "the page stays";
        EXPECT_FALSE(page->controller()->room()) << "torn down";
        EXPECT_FALSE(page->controller()->timerRunning());
        EXPECT_FALSE(RoomPresence::held());
    }
}

// The entry: a signed-in user joins, gets the token and the page (shop as the record says); without a phone
// the login dialog and no request; a refused token, no page.
TEST_F(LiveControllerTest, TheEntryJoinsGetsTheTokenAndOpensThePage)
{
    // The entry asks for a user with a phone, so the current record is copied and given one; the
    // last part of the test empties it again.
    AuthedInfo withPhone = UserInfoVm::instance().currentUser();
    withPhone.phone = QStringLiteral("13800000017");
    UserInfoVm::instance().updateUserInfo(withPhone);
    live::LiveHomeListDetailEntity record;
    record.liveRoomCode = kCode;
    record.liveRoomNo = kNo;
    // A merchant id is what gives the page its shop.
    record.merId = 12;
    startDetached(live_entry::enter(m_host, record), "test enter");
    EXPECT_TRUE(test_wait::until([&] { return qobject_cast<LiveRoomPage *>(top()) != nullptr; }))
        << requests(kJoinPath) << " joins, " << LiveEndpoints::of(dev()).tokens().size() << " tokens";
    auto *page = qobject_cast<LiveRoomPage *>(top());
    ASSERT_TRUE(page);
    EXPECT_TRUE(page->hasShop());
    EXPECT_FALSE(page->token().isEmpty());
    EXPECT_EQ(page->liveRoomNo(), kNo);
    // The service notes a join as the room number, a slash and the user's id, so this checks both
    // at once.
    EXPECT_EQ(LiveEndpoints::of(dev()).joins().back(), kNo + "/" + me.uid);
    EXPECT_TRUE(settled());
    m_host->pop();
    test_wait::drain();

    // The join comes before the token: with the token refused, the join count still rises by one,
    // but no page follows.
    LiveEndpoints::of(dev()).setTokenFails(true);
    const int joins = requests(kJoinPath);
    run(live_entry::enter(m_host, record));
    test_wait::drain();
    EXPECT_EQ(requests(kJoinPath), joins + 1);
    EXPECT_FALSE(qobject_cast<LiveRoomPage *>(top())) << "a refused token opens nothing";
    LiveEndpoints::of(dev()).setTokenFails(false);

    AuthedInfo visitor = UserInfoVm::instance().currentUser();
    // This user is still signed in but has an empty phone, which the entry treats like no phone at
    // all.
    visitor.phone = QString();
    UserInfoVm::instance().updateUserInfo(visitor);
    // Cleared after the record is changed, so the zero at the end covers this entry attempt alone.
    dev().clearRequests();
    QWidget *loginDialog = nullptr;
    // The builder keeps a reference to a local variable of this test, so it must be replaced
    // before the test returns.
    LoginRouter::setDialogBuilder([&] {
        loginDialog = new QWidget;
        loginDialog->setObjectName(QStringLiteral("loginRequired"));
        return loginDialog;
    });
    startDetached(live_entry::enter(m_host, record), "test enter");
    test_wait::drain();
    EXPECT_TRUE(loginDialog) << "the login dialog opens";
    EXPECT_FALSE(qobject_cast<LiveRoomPage *>(top()));
    LoginRouter::setDialogBuilder({});
    EXPECT_EQ(dev().requests().size(), 0) << "no request without a signed-in user";
}

// Both real ways into a room, the chat's live card and a list's live card, carry the room's own shop: a
// record with a merchant opens the room with the shop control, whose sheet names that merchant; one without
// opens it without the control.
TEST_F(LiveControllerTest, EveryWayInCarriesTheRoomsOwnShop)
{
    AuthedInfo withPhone = UserInfoVm::instance().currentUser();
    withPhone.phone = QStringLiteral("13800000017");
    UserInfoVm::instance().updateUserInfo(withPhone);
    LiveHomeListModel cards;
    QListView list;
    LiveHomeItem card(m_host);
    list.setModel(&cards);
    list.setItemDelegate(&card);
    list.resize(360, 800);
    // The list must be on screen with a real size, because the second way in clicks at the place
    // where the card is drawn.
    list.show();
    struct Way {
        const char *name;
        std::function<void(const live::LiveHomeListDetailEntity &)> enter;
    };
    // The two ways hand the record over differently: the chat card gets it as JSON text and has to
    // read the merchant back out of it, while the list card passes on its model's record. Both
    // must end in the same page.
    const Way ways[] = {
        {"the chat's live card",
         [&](const live::LiveHomeListDetailEntity &record) {
             // The card's body is the room's record as the sharer's controller held it.
             startDetached(ChatRowActions::standard().enterLiveRoom(m_host, json_util::dump(record.toJson())),
                           "test: chat card");
         }},
        {"a list's live card",
         [&](const live::LiveHomeListDetailEntity &record) {
             // Replaces the card of the previous turn, so row 0 is the record under test.
             cards.setRecords({record});
             const QRect at = list.visualRect(cards.index(0));
             QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at.center());
         }},
    };
    for (const Way &way : ways) {
        // The id 12 stands for a room with a merchant and -1 for one without.
        for (const std::int64_t merId : {std::int64_t(12), std::int64_t(-1)}) {
            SCOPED_TRACE(std::string(way.name) + (merId == -1 ? ", no shop" : ", a shop"));
            live::LiveHomeListDetailEntity record;
            record.liveRoomCode = kCode;
            record.liveRoomNo = kNo;
            record.liveRoomTitle = QStringLiteral("晚间直播");
            record.merId = merId;
            way.enter(record);
            ASSERT_TRUE(test_wait::until([&] { return qobject_cast<LiveRoomPage *>(top()) != nullptr; }));
            auto *page = qobject_cast<LiveRoomPage *>(top());
            EXPECT_EQ(page->hasShop(), merId != -1);
            // The page appears before the room's record has arrived, so the test waits for both
            // before it looks at the screen.
            ASSERT_TRUE(test_wait::until([&] { return page->controller() && page->controller()->liveInfo(); }));
            live::LiveRoomScreen *screen = page->screen();
            // isHidden tells whether the button itself was hidden, whatever the state of the
            // window around it.
            EXPECT_EQ(screen->shopButton()->isHidden(), merId == -1);
            if (merId != -1) {
                screen->shopButton()->click();
                ASSERT_TRUE(test_wait::until(
                    [&] { return qobject_cast<live::DialogShopWebView *>(top()) != nullptr; }));
                auto *sheet = qobject_cast<live::DialogShopWebView *>(top());
                EXPECT_EQ(sheet->notice()->text(), S::current()->live_pay_in_app());
                sheet->closeSheet();
                // The page must be on top again before the pop below, which would otherwise take
                // the sheet away and leave the page standing.
                ASSERT_TRUE(test_wait::until([&] { return top() == page; }));
            }
            m_host->pop();
            // Waits until the page is really gone; the next turn looks for a LiveRoomPage on top
            // and would otherwise accept this one.
            ASSERT_TRUE(test_wait::until([&] { return settled() && !qobject_cast<LiveRoomPage *>(top()); }));
            test_wait::drain();
        }
    }
}

// The join waits for the room's record, asked for beside the connection: a record slower than the media
// server still opens the chat with the room's description, and a refused record lets the join go on without
// it.
TEST_F(LiveControllerTest, TheJoinWaitsForTheRecordSoItsDescriptionOpensTheChat)
{
    const QString infoPath = QStringLiteral("io-live/api/live/info");
    struct Case {
        const char *name;
        bool refused;
    };
    // Both cases hold the record back until the media room is connected, and differ in what the
    // service finally answers.
    for (const Case &k : {Case{"record answered late", false}, Case{"record refused late", true}}) {
        SCOPED_TRACE(k.name);
        if (k.refused)
            dev().queueReply(infoPath, DevService::plainReply(10001, Json(), QStringLiteral("被拒绝")));
        // Held before the page is pushed, since opening the page is what sends the request.
        dev().holdPath(infoPath);
        auto *page = new LiveRoomPage(token(), kNo, kCode, false);
        const QPointer<LiveRoomPage> guard(page);
        m_host->pushPage(page, Navigator::Transition::none);
        LiveController *c = page->controller();
        // One held request shows that the record has been asked for, so its absence below is due
        // to the wait and not to a question never put.
        ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
        ASSERT_TRUE(
            test_wait::until([&] { return room() && room()->state() == MediaRoom::State::connected; }));
        // Gives a join that did not wait the chance to happen, so that the two checks after it
        // would notice.
        test_wait::drain();
        EXPECT_FALSE(c->timerRunning()) << "connected, but the join waits for the record";
        EXPECT_TRUE(c->chatList().empty());
        // The hold is lifted first, so that later requests for the record pass, and then the
        // waiting one is let go. The answer 1 confirms that it was the only one.
        dev().unholdPath(infoPath);
        EXPECT_EQ(dev().releaseHeld(infoPath), 1);
        ASSERT_TRUE(test_wait::until([&] { return c->timerRunning(); })) << "joined once the record answered";
        ASSERT_TRUE(settled());
        test_wait::drain();
        EXPECT_EQ(c->liveInfo().has_value(), !k.refused);
        ASSERT_FALSE(c->chatList().empty()) << "the entrance line at least";
        const live::LiveChatEntity &first = c->chatList().front();
        if (k.refused) {
            // Every line is searched, not just the first, since a description further down would
            // be as wrong as one at the top.
            for (const live::LiveChatEntity &line : c->chatList())
                EXPECT_NE(line.msgType, 11) << "no description without a record";
        } else {
            // The description, message 11, opens the chat and the entrance, message 10, comes
            // after it. This order is what waiting for the record secures.
            EXPECT_EQ(first.msgType, 11);
            EXPECT_EQ(first.content, QStringLiteral("欢迎来到直播间"));
        }
        EXPECT_EQ(c->chatList().back().msgType, 10) << "the entrance follows";
        m_host->pop();
        // Both have to be gone: a media room left from this case would still be connected and
        // would satisfy the next case's wait too early.
        ASSERT_TRUE(test_wait::until([&] { return guard.isNull() && room() == nullptr; }));
        test_wait::drain();
    }
}

} // namespace live_controller_test
