// The meeting-room controller against the devservice's meeting rooms and the fake room hub: connecting,
// the record, reconnection, the countdown and the end of the meeting, speaking marks, people leaving, and
// leaving or ending the meeting.
#include "tests/meeting_room/meeting_room_test_fixture.h"

#include <QWidget>

#include "app/router/navigator.h"
#include "app/views/meeting/video_chat_vm.h"
#include "devservice/live_endpoints.h"
#include "engine/settings.h"
#include "l10n/s.h"
#include "app/generated/toolkit_locale.h"

namespace meeting_room_test {

namespace {

bool roomInProgress()
{
    return VideoChatVM::instance().roomInProgress();
}

TEST(MeetingRoomNames, AParticipantsNameSplitsAtItsLastUnderscore)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const struct {
        const char *name, *nickname, *sex;
    } cases[] = {
        {"Ann_1", "Ann", "1"}, {"Ann_Lee_1", "Ann_Lee", "1"}, {"nick", "nick", ""}, {"_0", "", "0"},
        {"", "", ""},
    };
    for (const auto &c : cases) {
        const auto [nickname, sex] = LiveController::splitParticipantName(QString::fromUtf8(c.name));
        EXPECT_EQ(nickname, QString::fromUtf8(c.nickname)) << c.name;
        EXPECT_EQ(sex, QString::fromUtf8(c.sex)) << c.name;
    }
}

TEST(MeetingRoomEndTime, ReadsTheServicesFormAndIsoAndRefusesTheRest)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const QDateTime local(QDate(2026, 12, 16), QTime(10, 5, 0));
    EXPECT_EQ(LiveController::parseEndTime(QStringLiteral("2026-12-16 10:05:00")), local);
    EXPECT_EQ(LiveController::parseEndTime(QStringLiteral("2026-12-16T10:05:00")), local);
    EXPECT_EQ(LiveController::parseEndTime(QStringLiteral("2026-12-16T10:05:00Z")),
              QDateTime(QDate(2026, 12, 16), QTime(10, 5, 0), Qt::UTC));
    for (const char *bad : {"", "null", "tomorrow", "2026-13-40 10:00:00"})
        EXPECT_FALSE(LiveController::parseEndTime(QString::fromUtf8(bad))) << bad;
    EXPECT_EQ(LiveController::countdownTextFor(300), QStringLiteral("05:00"));
    EXPECT_EQ(LiveController::countdownTextFor(59), QStringLiteral("00:59"));
    EXPECT_EQ(LiveController::countdownTextFor(0), QStringLiteral("00:00"));
}

// The owner's microphone goes on as the room connects, everyone else's off; the room is audio only with
// the meeting's options and joins the media server setting with the service's token for this room.
TEST_F(MeetingRoomTest, TheOwnersMicrophoneGoesOnAndEveryoneElsesOff)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const struct {
        const char *who;
        bool owner;
        const char *toggle;
    } cases[] = {{"owner", true, "microphone on"}, {"participant", false, "microphone off"}};
    annOpens();
    joins(bob);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.who);
        const QPointer<LiveController> controller = enter(c.owner ? ann : bob, c.owner);
        ASSERT_TRUE(controller);
        ASSERT_TRUE(room());
        EXPECT_EQ(room()->toggles(), QStringList{QString::fromLatin1(c.toggle)});
        EXPECT_EQ(room()->url(), Settings::mediaServerEndpoint());
        EXPECT_EQ(room()->localParticipant()->identity, c.owner ? ann.uid : bob.uid);
        EXPECT_EQ(controller->isOwner(), c.owner) << "the role comes from the record";
        EXPECT_TRUE(roomInProgress());
        const MediaRoom::RoomOptions options = room()->options();
        EXPECT_TRUE(options.audioCapture.echoCancellation && options.audioCapture.noiseSuppression &&
                    options.audioCapture.autoGainControl && options.audioCapture.highPassFilter &&
                    options.audioCapture.typingNoiseDetection);
        EXPECT_TRUE(options.audioPublish.dtx && options.audioPublish.red);
        EXPECT_EQ(options.audioPublish.maxBitrate, 24000);
        EXPECT_TRUE(options.speakerOutput && options.adaptiveStream && options.dynacast);
        EXPECT_FALSE(controller->roomReady());
        oneSecond();
        EXPECT_TRUE(controller->roomReady());
        run(controller->disconnect());
        EXPECT_FALSE(roomInProgress());
        EXPECT_EQ(LiveController::instance(), nullptr);
    }
}

TEST_F(MeetingRoomTest, ARefusedConnectionToastsIsReadyAndTearsTheRoomDown)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    hub->failNextConnect(QString::fromLatin1(media_room_errors::kTransport));
    as(ann);
    LiveController &c = LiveController::obtain();
    bool sawReady = false;
    QObject::connect(&c, &LiveController::changed, &c, [&] { sawReady = sawReady || c.roomReady(); });
    QObject::connect(&c, &LiveController::toastShown, &c, [this](const QString &text) { toasts << text; });
    c.attachScreen(nullptr, true, QString(), kCode);
    ASSERT_TRUE(tornDown());
    EXPECT_TRUE(sawReady);
    EXPECT_EQ(toasts, QStringList{S::current()->voice_live_connect_failed()});
    EXPECT_FALSE(roomInProgress());
    EXPECT_TRUE(hub->rooms().isEmpty()) << "the room was disposed";
}

TEST_F(MeetingRoomTest, ARefusedTokenMakesNoConnectionAndTheRoomStays)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    LiveEndpoints::of(dev()).setTokenFails(true);
    as(ann);
    LiveController &c = LiveController::obtain();
    c.attachScreen(nullptr, true, QString(), kCode);
    ASSERT_TRUE(test_wait::until([&] { return c.roomInfo().has_value() && !hub->rooms().isEmpty(); }));
    test_wait::drain();
    EXPECT_EQ(hub->rooms().front()->connectCount(), 0);
    EXPECT_EQ(LiveController::instance(), &c);
    EXPECT_TRUE(roomInProgress());
    advance(3000ms);
    EXPECT_EQ(hub->rooms().front()->connectCount(), 0);
}

// Reconnecting shows the banner flag; once reconnected the flag goes and the record is reloaded. The media
// client giving up toasts once; the room's own teardown toasts nothing.
TEST_F(MeetingRoomTest, ReconnectionFlagsReloadsAndALostRoomToastsOnlyWhenNotLeaving)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    const int reloads = requests(kInfoPath);
    room()->startReconnecting();
    room()->reportReconnectAttempt(1, 10);
    test_wait::drain();
    EXPECT_TRUE(c->isReconnecting());
    room()->finishReconnecting();
    ASSERT_TRUE(test_wait::until([&] { return requests(kInfoPath) == reloads + 1; }));
    EXPECT_FALSE(c->isReconnecting());

    room()->dropConnection(MediaRoom::DisconnectReason::signalClosed);
    test_wait::drain();
    EXPECT_EQ(toasts, QStringList{S::current()->voice_live_disconnected()});
    EXPECT_EQ(LiveController::instance(), c.data()) << "the room stays on screen without media";
    run(c->disconnect());
    EXPECT_EQ(toasts, QStringList{S::current()->voice_live_disconnected()});
}

// The countdown appears at 300 s left and reads mm:ss; 301 s shows none.
TEST_F(MeetingRoomTest, TheCountdownShowsFromFiveMinutesBeforeTheEnd)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    const QPointer<LiveController> c = enter(bob, false);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->roomInfo());
    oneSecond();
    const struct {
        qint64 left;
        const char *text;
    } cases[] = {{301, ""}, {300, "05:00"}, {59, "00:59"}};
    for (const auto &step : cases) {
        // The end as the record gives it, `left` seconds after the next tick.
        const QString end = MeetingEndpoints::timeText(app_clock::nowMs() + 1000 + step.left * 1000);
        ASSERT_TRUE(meetings().changeRoom(kCode, Json{{"lastEndTime", end.toStdString()}}));
        run(c->initRoomInfo());
        advance(1000ms);
        EXPECT_EQ(c->countdownText(), QString::fromUtf8(step.text)) << step.left;
    }
}

// When the end passes, the owner is told once and asks to close; a refused close is asked again only after
// ten seconds, without another toast.
TEST_F(MeetingRoomTest, AtTheEndTheOwnerClosesOnceAndRetriesARefusalAfterTenSeconds)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    ASSERT_TRUE(meetings().changeRoom(
        kCode, Json{{"lastEndTime", MeetingEndpoints::timeText(app_clock::nowMs() + 500).toStdString()}}));
    run(c->initRoomInfo());
    dev().queueReply(kClosePath, DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试")));
    advance(1000ms);
    EXPECT_EQ(toastCount("会议时间已结束"), 1);
    EXPECT_EQ(answered(kClosePath), 1);
    advance(9000ms);
    EXPECT_EQ(answered(kClosePath), 1) << "no new close within ten seconds of the refused one";
    EXPECT_EQ(LiveController::instance(), c.data()) << "a refused close keeps the owner in";
    advance(1000ms);
    EXPECT_EQ(answered(kClosePath), 2);
    ASSERT_TRUE(tornDown());
    EXPECT_EQ(toastCount("会议时间已结束"), 1);
    EXPECT_EQ(meetings().roomAs(kCode, ann.uid)->value("status", std::string()), "2");
}

// The service's refusal of the close at the end is said once; the retries every ten seconds ask quietly,
// and the owner's own close from the screen says a refusal again.
TEST_F(MeetingRoomTest, ARefusedCloseAtTheEndIsSaidOnceAndRetriedQuietly)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    ASSERT_TRUE(meetings().changeRoom(
        kCode, Json{{"lastEndTime", MeetingEndpoints::timeText(app_clock::nowMs() + 500).toStdString()}}));
    run(c->initRoomInfo());
    for (int i = 0; i < 4; ++i)
        dev().queueReply(kClosePath, DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试")));
    advance(1000ms);
    EXPECT_EQ(answered(kClosePath), 1);
    EXPECT_EQ(toastText(), QStringLiteral("稍后再试")) << "the first refusal is said";
    for (int retry = 2; retry <= 3; ++retry) {
        advance(10000ms);
        EXPECT_EQ(answered(kClosePath), retry);
        EXPECT_TRUE(toastText().isEmpty()) << "retry " << retry << " says nothing";
    }
    ASSERT_EQ(LiveController::instance(), c.data());
    run(c->endLive());
    EXPECT_EQ(answered(kClosePath), 4);
    EXPECT_EQ(toastText(), QStringLiteral("稍后再试")) << "the owner's own close says its refusal";
    advance(10000ms);
    EXPECT_EQ(answered(kClosePath), 5);
    ASSERT_TRUE(tornDown());
}

// A participant leaves once at the end, and the room closes here whatever the service answers.
TEST_F(MeetingRoomTest, AtTheEndAParticipantLeavesOnceAndClosesEvenWhenRefused)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(bob);
    const QPointer<LiveController> c = enter(bob, false);
    ASSERT_TRUE(c);
    oneSecond();
    ASSERT_TRUE(meetings().changeRoom(
        kCode, Json{{"lastEndTime", MeetingEndpoints::timeText(app_clock::nowMs() - 5000).toStdString()}}));
    run(c->initRoomInfo());
    dev().queueReply(kLeavePath, DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试")));
    advance(1000ms);
    ASSERT_TRUE(tornDown());
    advance(12000ms);
    EXPECT_EQ(answered(kLeavePath), 1);
    EXPECT_EQ(requests(kClosePath), 0);
    EXPECT_EQ(toastCount("会议时间已结束"), 1);
    EXPECT_FALSE(roomInProgress());
}

// The speakers report lights the owner's mark and the seat of a seated speaker; the tick clears both once
// more than two seconds have passed since the last report.
TEST_F(MeetingRoomTest, SpeakingMarksClearTwoSecondsAfterTheLastReport)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    joins(cat, QStringLiteral("2"));
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    room()->join(cat.uid, QStringLiteral("Cat_1"));
    room()->setSpeakers({{ann.uid, 0.5}, {cat.uid, 0.3}, {QStringLiteral("nobody"), 0.2}});
    test_wait::drain();
    const auto seatSpeaking = [&](int index) { return c->micList().at(index).isSpeaking.value_or(false); };
    EXPECT_TRUE(c->isOwnerSpeaking());
    EXPECT_TRUE(seatSpeaking(1));
    EXPECT_FALSE(seatSpeaking(0));
    advance(2000ms);
    EXPECT_TRUE(c->isOwnerSpeaking() && seatSpeaking(1)) << "two seconds are not more than two";
    const int before = changes;
    advance(1000ms);
    EXPECT_FALSE(c->isOwnerSpeaking());
    EXPECT_FALSE(seatSpeaking(1));
    EXPECT_GT(changes, before);

    // A report naming only the seat clears the owner's mark at once.
    room()->setSpeakers({{ann.uid, 0.5}});
    test_wait::drain();
    room()->setSpeakers({{cat.uid, 0.5}});
    test_wait::drain();
    EXPECT_FALSE(c->isOwnerSpeaking());
    EXPECT_TRUE(seatSpeaking(1));
}

// Someone leaving the media room leaves the audience and frees their seats here; the owner leaving marks
// the owner away and, once the service says the meeting ended, closes the room.
TEST_F(MeetingRoomTest, PeopleLeavingFreeTheirSeatsAndTheOwnersLeavingWithAnEndedMeetingClosesTheRoom)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    const struct {
        const char *name;
        bool minimised;
        bool onScreen;
    } cases[] = {{"on screen", false, true}, {"minimised", true, false}, {"no screen", false, false}};
    annOpens();
    joins(bob);
    joins(cat, QStringLiteral("3"));
    for (const auto &step : cases) {
        SCOPED_TRACE(step.name);
        ASSERT_TRUE(meetings().changeRoom(kCode, Json{{"status", "1"}}));
        Navigator navigator;
        navigator.pushPage(new QWidget, Navigator::Transition::none);
        QWidget *page = new QWidget;
        navigator.pushPage(page, Navigator::Transition::none);
        toasts.clear();
        const QPointer<LiveController> c = enter(bob, false, step.onScreen ? page : nullptr);
        ASSERT_TRUE(c);
        oneSecond();
        room()->join(ann.uid, QStringLiteral("Ann_1"));
        room()->join(cat.uid, QStringLiteral("Cat_0"));
        test_wait::drain();
        ASSERT_EQ(c->roomInfo()->inRoom, 1);
        ASSERT_EQ(c->micList().at(2).userId, cat.uid);

        room()->leave(cat.uid);
        test_wait::drain();
        const voice_live::MicInformation &freed = c->micList().at(2);
        EXPECT_EQ(freed.userId, QString());
        EXPECT_EQ(freed.nickName, QString());
        EXPECT_EQ(freed.isSomeoneOnMic, false);
        EXPECT_EQ(freed.userVip, QStringLiteral("0"));
        EXPECT_EQ(freed.isSpeaking, false);

        // The owner away, the meeting still running: only the mark changes.
        const int checks = requests(kInfoPath);
        room()->leave(ann.uid);
        test_wait::drain();
        ASSERT_TRUE(c && c->roomInfo());
        EXPECT_EQ(c->roomInfo()->inRoom, 2);
        EXPECT_EQ(answered(kInfoPath), checks + 1) << "the service is asked whether the meeting ended";
        EXPECT_EQ(LiveController::instance(), c.data());
        EXPECT_TRUE(toasts.isEmpty()) << toasts.join(QLatin1Char('|')).toStdString();

        // Back and gone again, the meeting now ended.
        ASSERT_TRUE(meetings().changeRoom(kCode, Json{{"status", "2"}}));
        c->setMinimized(step.minimised);
        room()->join(ann.uid, QStringLiteral("Ann_1"));
        test_wait::drain();
        room()->leave(ann.uid);
        ASSERT_TRUE(tornDown());
        EXPECT_EQ(toasts, QStringList{S::current()->voice_live_closed()});
        EXPECT_EQ(navigator.topPage() == page, !step.onScreen) << "the screen closes with the room";
        EXPECT_FALSE(roomInProgress());
    }
}

TEST_F(MeetingRoomTest, EndingBeforeReadyAndLeavingWithoutNumbers)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    run(c->endLive());
    EXPECT_EQ(toasts, QStringList{S::current()->voice_live_loading()});
    EXPECT_EQ(requests(kClosePath), 0);
    EXPECT_EQ(LiveController::instance(), c.data());
    run(c->disconnect());

    // A room the service does not know: no record, no meeting number.
    toasts.clear();
    const QString unknown = QStringLiteral("87654321");
    as(bob);
    LiveController &other = LiveController::obtain();
    QObject::connect(&other, &LiveController::toastShown, &other, [this](const QString &t) { toasts << t; });
    other.attachScreen(nullptr, false, QString(), unknown);
    ASSERT_TRUE(test_wait::until([&] { return requests(kInfoPath) >= 2; }));
    test_wait::drain();
    EXPECT_FALSE(other.roomInfo());
    run(other.leaveRoom());
    EXPECT_EQ(toasts, QStringList{S::current()->voice_live_room_broken()});
    EXPECT_EQ(requests(kLeavePath), 0);
    EXPECT_TRUE(tornDown());
}

// Reopening the screen of a running room shows it again: no second connection, no reload, the chat
// scrolls to its end. A second disconnect waits for the first; the controller is gone after it.
TEST_F(MeetingRoomTest, ReattachingNeitherReconnectsNorReloadsAndDisconnectingTwiceIsSafe)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    oneSecond();
    c->setMinimized(true);
    c->detachScreen(nullptr);
    test_wait::drain();
    ASSERT_EQ(LiveController::instance(), c.data()) << "a minimised meeting outlives its screen";
    const int reloads = requests(kInfoPath);
    int scrolls = 0;
    QObject::connect(c, &LiveController::scrollToBottom, c, [&] { ++scrolls; });
    LiveController &again = LiveController::obtain();
    EXPECT_EQ(&again, c.data());
    QWidget screen;
    again.attachScreen(&screen, true, QString(), kCode);
    test_wait::drain();
    EXPECT_EQ(scrolls, 1);
    EXPECT_EQ(room()->connectCount(), 1);
    EXPECT_EQ(requests(kInfoPath), reloads);

    int disposed = 0;
    QObject::connect(c, &LiveController::disposed, [&] { ++disposed; });
    auto first = c->disconnect();
    auto second = c->disconnect();
    run(std::move(first));
    run(std::move(second));
    EXPECT_EQ(disposed, 1);
    EXPECT_EQ(LiveController::instance(), nullptr);
    EXPECT_TRUE(hub->rooms().isEmpty()) << "the media room was disposed";
    EXPECT_FALSE(roomInProgress());
    test_wait::drain();
    EXPECT_FALSE(c) << "the discarded controller is deleted";
}

// Entering: the record's notice becomes the first chat line, the owner's room types are loaded, and a
// record the service did not give at the start is asked for again 500 ms after connecting.
TEST_F(MeetingRoomTest, EnteringShowsTheNoticeLoadsTheTypesAndFetchesAMissingRecordAgain)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    as(ann);
    voice_live::RoomSettingsChange change;
    change.roomNotice = QStringLiteral("九点开始");
    ASSERT_TRUE(run(api().setLiveRoom(roomNo, change)).isSuccess());
    dev().queueReply(kInfoPath, DevService::plainReply(10001, nullptr, QStringLiteral("稍后再试")));
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    answered(kInfoPath);
    EXPECT_FALSE(c->roomInfo()) << "the first reading was refused";
    EXPECT_TRUE(c->chatList().empty());
    const int readings = requests(kInfoPath);
    advance(499ms);
    EXPECT_EQ(answered(kInfoPath), readings);
    advance(1ms);
    EXPECT_EQ(answered(kInfoPath), readings + 1);
    ASSERT_TRUE(c->roomInfo());
    EXPECT_TRUE(c->isOwner());
    EXPECT_EQ(c->categoryList().size(), 3u) << "the owner's room types";

    // Entered again with the record at hand, the notice is the first line.
    run(c->disconnect());
    const QPointer<LiveController> again = enter(ann, true);
    ASSERT_TRUE(again);
    ASSERT_FALSE(again->chatList().empty());
    const voice_live::LiveChatEntity &notice = again->chatList().front();
    EXPECT_EQ(notice.msgType, 10);
    EXPECT_EQ(notice.content, QStringLiteral("九点开始"));
    EXPECT_EQ(notice.userId, ann.uid);
    EXPECT_EQ(notice.bubble, -1);
}

// A reply that comes after the room was torn down changes nothing: no media room, no token request.
TEST_F(MeetingRoomTest, ARecordArrivingAfterTheTeardownStartsNothing)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    dev().holdPath(kInfoPath);
    as(ann);
    const QPointer<LiveController> c(&LiveController::obtain());
    c->attachScreen(nullptr, true, QString(), kCode);
    ASSERT_TRUE(test_wait::until([&] { return dev().heldCount() == 1; }));
    run(c->disconnect());
    EXPECT_FALSE(roomInProgress());
    dev().unholdPath(kInfoPath);
    dev().releaseHeld();
    answered(kInfoPath);
    advance(2000ms);
    EXPECT_TRUE(hub->rooms().isEmpty());
    EXPECT_EQ(requests(QStringLiteral("io-live/api/live/token")), 0);
    EXPECT_EQ(LiveController::instance(), nullptr);
    EXPECT_FALSE(c) << "the discarded controller is gone";
}

// A live room open at the same time keeps the line busy after the meeting ends.
TEST_F(MeetingRoomTest, ALiveRoomsPresenceOutlastsTheMeeting)
{
    S::load(ToolkitLocale{QStringLiteral("zh"), std::nullopt, QStringLiteral("CN")}); // the texts checked here are simplified Chinese
    annOpens();
    std::optional<RoomPresence> liveRoom(std::in_place);
    const QPointer<LiveController> c = enter(ann, true);
    ASSERT_TRUE(c);
    EXPECT_EQ(RoomPresence::count(), 2);
    run(c->disconnect());
    EXPECT_TRUE(roomInProgress());
    liveRoom.reset();
    EXPECT_FALSE(roomInProgress());
}

} // namespace

} // namespace meeting_room_test
