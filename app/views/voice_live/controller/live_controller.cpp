/*
 * Runs one open meeting room on the client: it reads the room's record from the service, joins the
 * media room, keeps seats, audience, chat lines and gift effects in step with both, and takes it
 * all down again. attachScreen starts the chain initRoom, initRoomInfo, getToken, init, initSteps;
 * after that, media-room signals, data messages and a self-renewing tick drive the state, and
 * views follow it through changed(). One controller at a time stands in a process-wide slot.
 * Coroutines ask live() again after a wait before touching members, because the room may have
 * begun to close or the object may be gone. Leaving runs through leaveOrEnd and closeRoom to one
 * shared teardown, at whose end the controller deletes itself.
 */
#include "app/views/voice_live/controller/live_controller.h"

#include <QDebug>
#include <QEasingCurve>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QTimeZone>
#include <QUrl>
#include <QWidget>

#include "app/components/svga/svga_loader.h"
#include "app/components/svga/svga_player_widget.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/app_clock.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/memory_return.h"
#include "app/utils/permission_apply_utils.h"
#include "app/utils/text_toast.h"
#include "app/utils/turn_in_line.h"
#include "app/utils/ui_clock.h"
#include "app/views/live/controller/pip_controller.h"
#include "app/views/live/entity/live_token_entity.h"
#include "app/views/meeting/media_room_factory.h"
#include "app/views/voice_live/api_voice_live.h"
#include "app/views/voice_live/entity/live_msg_body_root.h"
#include "engine/process_state.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace voice_live {

namespace {

// The room's debug lines go to the developer's console only, never into the diagnostics log: they carry
// names and what the media room reports.
void roomLog(const QString &line)
{
    qDebug().noquote() << line;
}

// Hands out a reference, so obtain() can fill the slot and retire() can empty it. The pointer does
// not own the controller: that deletes itself at the end of tearDown, and retire() has emptied the
// slot by then.
LiveController *&slot()
{
    static LiveController *controller = nullptr;
    return controller;
}

// The controllers whose teardown has begun and not ended. None of them is ever handed out again.
QList<QPointer<LiveController>> &retiring()
{
    // The entries are QPointers, so one whose controller is deleted reads as null by itself;
    // anyRetiring sweeps such entries out.
    static QList<QPointer<LiveController>> controllers;
    return controllers;
}

PROCESS_STATE_RESET("voice_live::LiveController", [] {
    // A test that ended with a room open leaves it behind; the next test starts without one.
    if (LiveController *left = slot())
        left->deleteLater();
    // deleteLater above only posts the deletion. Emptying the slot at once makes the next obtain()
    // build a new controller even if the event loop has not run in between.
    slot() = nullptr;
    retiring().clear();
    LiveController::tickPeriod = std::chrono::milliseconds(1000);
    LiveController::readyDelay = std::chrono::milliseconds(1000);
    LiveController::recordRetryDelay = std::chrono::milliseconds(500);
    LiveController::audioStartDelay = std::chrono::milliseconds(300);
    LiveController::speakingHold = std::chrono::milliseconds(2000);
    LiveController::closeRetryPeriod = std::chrono::milliseconds(10000);
});

// Three things count as no value here: an absent optional, an empty text and the literal word
// "null". So nonEmpty("null", "88") gives "88", and nonEmpty("12", "88") gives "12".
QString nonEmpty(const std::optional<QString> &value, const QString &fallback)
{
    const QString text = value.value_or(QString());
    return text.isEmpty() || text == QStringLiteral("null") ? fallback : text;
}

QString speakersText(const QList<MediaRoom::Speaker> &speakers)
{
    QStringList parts;
    for (const MediaRoom::Speaker &speaker : speakers)
        parts << QStringLiteral("%1:%2").arg(speaker.identity).arg(speaker.level);
    return QLatin1Char('[') + parts.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString statsText(const MediaRoom::AudioSenderStats &stats)
{
    return QStringLiteral("bytes=%1 packets=%2 lost=%3 rtt=%4 jitter=%5")
        .arg(stats.bytesSent)
        .arg(stats.packetsSent)
        .arg(stats.packetsLost)
        .arg(stats.roundTripTimeMs)
        .arg(stats.jitterMs);
}

// The list a reply holds; none for a refusal or anything else.
std::optional<Json> listIn(const BaseResponse &reply)
{
    // An object or a number is valid Json too, so a successful read is not enough: the array test
    // is what lets callers iterate the result as a list.
    ApiResult<Json> data = reply.read<Json>(ReadMode::strict, Decrypt::no);
    if (!data || !data->is_array())
        return std::nullopt;
    return std::move(*data.value);
}

// Stands in for the seats until the first room record replaces the list. The ids start at "1", not
// "0", matching the numbering that playGiftAnimation relies on when it takes one off to get a grid
// index.
std::vector<MicInformation> placeholderSeats()
{
    std::vector<MicInformation> seats;
    for (int i = 1; i <= LiveController::kPlaceholderSeats; ++i) {
        MicInformation seat;
        seat.micId = QString::number(i);
        seat.isSpeaking = false;
        seats.push_back(std::move(seat));
    }
    return seats;
}

} // namespace

// The time of the last speaker report starts at the moment of construction, so the first ticks
// have a valid time to measure the silence from.
LiveController::LiveController() : m_micList(placeholderSeats()), m_lastSpeakingAt(app_clock::now()) {}

LiveController *LiveController::instance()
{
    return slot();
}

// A default-made QPointer equals every entry whose controller has been deleted, so one removeAll
// drops them all. What is left is a teardown that has begun and not ended.
bool LiveController::anyRetiring()
{
    QList<QPointer<LiveController>> &list = retiring();
    list.removeAll(QPointer<LiveController>());
    return !list.isEmpty();
}

// A controller that has begun to close has already left the slot, so a room opened during another
// room's teardown gets a new object here. instance() by contrast never creates one and may return
// null.
LiveController &LiveController::obtain()
{
    if (!slot()) {
        slot() = new LiveController;
        roomLog(QStringLiteral("LiveController created new instance"));
    } else {
        roomLog(QStringLiteral("LiveController returned existing instance"));
    }
    return *slot();
}

MediaRoom::RoomOptions LiveController::roomOptions()
{
    MediaRoom::RoomOptions options;
    options.audioCapture.echoCancellation = true;
    options.audioCapture.noiseSuppression = true;
    options.audioCapture.autoGainControl = true;
    options.audioCapture.highPassFilter = true;
    options.audioCapture.typingNoiseDetection = true;
    // DTX lets the encoder send next to nothing during silence, and RED sends earlier audio again
    // alongside the new, so that a lost packet can be made good. Both suit speech under a low
    // bitrate cap.
    options.audioPublish.dtx = true;
    options.audioPublish.red = true;
    options.audioPublish.maxBitrate = 24000;
    options.speakerOutput = true;
    options.adaptiveStream = true;
    options.dynacast = true;
    return options;
}

// Minutes and seconds are each padded to two digits: 65 gives "01:05" and 300 gives "05:00".
// Minutes do not roll over into hours, so 3725 would give "62:05". The caller passes only values
// from 0 to kCountdownSeconds.
QString LiveController::countdownTextFor(qint64 seconds)
{
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    return two(seconds / 60) + QLatin1Char(':') + two(seconds % 60);
}

std::optional<QDateTime> LiveController::parseEndTime(const QString &text)
{
    QString iso = text.trimmed();
    // "yyyy-MM-dd HH:mm:ss" is how the service writes it; ISO-8601 puts a "T" there.
    if (iso.size() > 10 && iso.at(10) == QLatin1Char(' '))
        iso[10] = QLatin1Char('T');
    // Qt takes a text without a zone or offset as local time. A text it cannot read gives no
    // value, and tick() then shows no countdown and ends nothing.
    const QDateTime parsed = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

// Cuts at the last underscore, because a nickname may hold underscores itself: "a_b_1" gives "a_b"
// and "1". A name without one is all nickname, with an empty second part. This undoes the
// "<nickname>_<sex>" form under which people join.
std::pair<QString, QString> LiveController::splitParticipantName(const QString &name)
{
    const qsizetype cut = name.lastIndexOf(QLatin1Char('_'));
    if (cut < 0)
        return {name, QString()};
    return {name.left(cut), name.mid(cut + 1)};
}

// ---- The screen ----

void LiveController::attachScreen(QWidget *screen, bool isOwner, const QString &roomNo,
                                  const QString &roomCode)
{
    // Connected only when the screen is a different one, so attaching the same screen twice does
    // not add a second connection.
    if (screen && screen != m_screen.data()) {
        // A screen that goes without saying so goes all the same.
        connect(screen, &QObject::destroyed, this, [this, screen] {
            // m_attachedScreen holds the bare address, since a QPointer already reads null when
            // destroyed is sent. The address is only compared, never followed. If a newer screen
            // has taken over, the comparison fails and the room goes on.
            if (m_attachedScreen == screen)
                detachScreen(nullptr);
        });
    }
    m_screen = screen;
    m_attachedScreen = screen;
    // A record means that the room is already running and its screen was merely reopened, for
    // instance after being minimised. Nothing is loaded again; the list only moves to its newest
    // line.
    if (m_roomInfo) {
        emit scrollToBottom();
        return;
    }
    // A screen reopened while the first start still waits for the service must not start a second room.
    if (m_started)
        return;
    m_started = true;
    m_isOwner = isOwner;
    m_roomNo = roomNo;
    m_roomCode = roomCode;
    startDetached(initRoom(), "LiveController.initRoom");
}

void LiveController::detachScreen(QWidget *screen)
{
    // A null argument stands for whichever screen is attached. A named screen that is not the
    // current one is ignored, so an old screen that closes late cannot end the room a newer one is
    // showing.
    if (!m_attachedScreen || (screen && screen != m_attachedScreen))
        return;
    m_screen = nullptr;
    m_attachedScreen = nullptr;
    // This is where the minimised flag keeps a meeting alive: with it set, the screen goes and the
    // room stays. Without it, the screen's going is what starts the teardown.
    if (!m_isMinimized)
        startDetached(disconnect(), "LiveController.disconnect");
}

// With the screen gone, as in a minimised meeting, the text is shown detached from it instead of
// being lost. The signal is sent either way.
void LiveController::toast(const QString &text)
{
    if (m_screen)
        TextToast::show(m_screen.data(), text);
    else
        IMToast::showDetached(text);
    emit toastShown(text);
}

// Records the choice and tells the views, nothing more. The audio subscriptions follow only when
// muteAudioOutput() is called, and that reads this flag, so the flag has to be set first.
void LiveController::setSpeakerOn(bool on)
{
    if (m_speakerOn == on)
        return;
    m_speakerOn = on;
    emit changed();
}

// Must be set before the screen is detached: detachScreen reads the flag to decide between keeping
// the room and tearing it down.
void LiveController::setMinimized(bool minimized)
{
    if (m_isMinimized == minimized)
        return;
    m_isMinimized = minimized;
    emit changed();
}

void LiveController::setFloatingOffset(QPointF offset)
{
    if (m_floatingOffset == offset)
        return;
    m_floatingOffset = offset;
    emit changed();
}

QWidget *LiveController::screen() const
{
    return m_screen.data();
}

QWidget *LiveController::floatingEntry() const
{
    return m_floatingEntry.data();
}

void LiveController::setFloatingEntry(QWidget *entry)
{
    m_floatingEntry = entry;
}

// Both halves are needed. closeRoom() empties the slot before the teardown starts, so in between
// m_torn is still false but the room already counts as gone; once tearDown() runs, m_torn says so
// too.
bool LiveController::live() const
{
    return !m_torn && slot() == this;
}

QString LiveController::myId() const
{
    return UserInfoVm::instance().currentUser().uid();
}

// Empty until a record has been read. Code that compares an identity with it therefore checks for
// empty first, or else an empty identity would pass for the owner.
QString LiveController::ownerId() const
{
    return m_roomInfo ? m_roomInfo->userId : QString();
}

// ---- Starting ----

QCoro::Task<void> LiveController::initRoom()
{
    // The coroutine's frame can outlive the controller, so a QPointer is taken before the first
    // wait and tested before live(), which is itself a member call. The same pattern opens the
    // other coroutines that use members after waiting.
    const QPointer<LiveController> self(this);
    m_presence.emplace();
    m_isMinimized = false;
    m_roomReady = false;
    // One object serves as the context of the room's delayed calls: the tick, the ready delay and
    // the retry. tearDown() deletes it, so they need no separate bookkeeping.
    if (!m_timers)
        m_timers = new QObject(this);
    emit changed();

    // The record comes first because it settles whether this user owns the room, which decides in
    // initSteps whether the microphone starts on. A failed read does not stop the start: initSteps
    // asks once more later. The audience count made during this call finds no media room yet and
    // does nothing; initSteps repeats it.
    auto loading = initRoomInfo();
    co_await std::move(loading);
    if (!self || !live())
        co_return;
    m_room = media_room_factory::create(roomOptions());

    auto asking = ApiVoiceLive::instance().getToken(m_roomCode);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live())
        co_return;
    // A refused token leaves the screen without media; the request pipeline has said why.
    if (reply.isSuccess())
        startDetached(init(LiveTokenEntity::fromJson(reply.data).token), "LiveController.init");
    startDetached(PermissionApplyUtils::overlay(&LiveController::runPipInit), "PermissionApplyUtils.overlay");
}

QCoro::Task<void> LiveController::init(QString token)
{
    const QPointer<LiveController> self(this);
    // Held as a QPointer so that the code after the wait can tell whether this media room still
    // exists and is still the controller's own. tearDown() moves m_room away, which makes the
    // comparison below fail.
    const QPointer<MediaRoom> room(m_room.get());
    if (!room)
        co_return;
    // The desktop grants the microphone to every program; there is no permission to ask for.
    std::exception_ptr failure;
    // C++ does not allow co_await inside a catch handler, and the failure path has to wait for
    // disconnect(). So the handler only stores the exception, and the code after the block deals
    // with it.
    try {
        auto connecting = room->connect(Settings::mediaServerEndpoint(), token);
        co_await std::move(connecting);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !live() || !room || room != m_room.get())
        co_return;
    if (failure) {
        // Ready, so that the user can still leave or end the meeting.
        m_roomReady = true;
        roomLog(QStringLiteral("会议连接失败: ") + media_room_factory::errorType(failure));
        toast(S::current()->voice_live_connect_failed());
        emit changed();
        auto ending = disconnect();
        co_await std::move(ending);
        co_return;
    }
    auto steps = initSteps();
    co_await std::move(steps);
}

QCoro::Task<void> LiveController::initSteps()
{
    const QPointer<LiveController> self(this);
    const QPointer<MediaRoom> room(m_room.get());
    // The owner starts with the microphone on, everyone else with it off. Someone already seated
    // gets theirs from becomeReady().
    auto microphone = _setMicrophoneWithAEC(m_isOwner);
    co_await std::move(microphone);
    if (!self || !live() || !room || room != m_room.get())
        co_return;
    room->setSpeakerphone(true);

    // Signals are connected only after the media room has been joined, so whatever arrived before
    // this point was not heard. _startAllRemoteAudioTracks() makes up for tracks already
    // subscribed, and getRoomUser2() at the end for people already present.
    listen(room.data());
    startDetached(refreshAdmins(), "LiveController.refreshAdmins");
    _startAllRemoteAudioTracks();
    // The read in initRoom failed. One more is made after recordRetryDelay; until it succeeds the
    // owner id is unknown and the placeholder seats stay.
    if (!m_roomInfo) {
        ui_clock::singleShot(recordRetryDelay, m_timers, [this] {
            if (live())
                startDetached(initRoomInfo(), "LiveController.initRoomInfo");
        });
    }
    if (m_isOwner)
        startDetached(initCategoryList(), "LiveController.initCategoryList");

    const QString notice = m_roomInfo ? m_roomInfo->roomNotice.value_or(QString()) : QString();
    // The service may write a missing notice as the word "null", which must not show up as a chat
    // line. The notice is added to this user's own list only and is not published.
    if (!notice.isEmpty() && notice != QStringLiteral("null")) {
        const AuthedInfo &me = UserInfoVm::instance().currentUser();
        LiveChatEntity line;
        line.name = me.nickname.value_or(QString());
        line.content = notice;
        line.userId = me.uid();
        line.msgType = 10;
        line.bubble = -1;
        m_chatList.push_back(std::move(line));
        emit changed();
    }
    if (m_roomInfo && m_roomInfo->joinRoomNotice == 1)
        sendEnterRoomMessage();
    // Until the delay has passed m_roomReady stays false: setSeat and endLive answer with the
    // loading toast, and meetingTimeOver waits for a later tick.
    ui_clock::singleShot(readyDelay, m_timers, [this] { becomeReady(); });

    armTick();
    getRoomUser2();
}

void LiveController::becomeReady()
{
    if (!live())
        return;
    m_roomReady = true;
    emit changed();
    // A person who was already seated when joining has been silent since initSteps. If their seat
    // is not muted, the microphone now follows m_micOn.
    if (m_myMic && !m_myMic->isMute.value_or(false))
        startDetached(_setMicrophoneWithAEC(m_micOn), "LiveController._setMicrophoneWithAEC");
}

void LiveController::listen(MediaRoom *room)
{
    // All connections to the media room hang on this one object, so resetting it drops them
    // together. It stays alive while tearDown() waits for the media room to disconnect;
    // m_isDisconnecting keeps the resulting signal from raising a toast.
    m_roomListener = std::make_unique<QObject>();
    QObject *listener = m_roomListener.get();
    connect(room, &MediaRoom::reconnecting, listener, [this] {
        m_isReconnecting = true;
        emit changed();
    });
    connect(room, &MediaRoom::reconnectAttempt, listener, [](int attempt, int maxAttempts) {
        roomLog(QStringLiteral("LiveKit 会议重连 %1/%2").arg(attempt).arg(maxAttempts));
    });
    // Seats, roles and tracks may have changed while the link was down, and messages sent in that
    // time were not received. So playback is started again and the whole record is read anew.
    connect(room, &MediaRoom::reconnected, listener, [this] {
        m_isReconnecting = false;
        _startAllRemoteAudioTracks();
        startDetached(initRoomInfo(), "LiveController.initRoomInfo");
        emit changed();
    });
    connect(room, &MediaRoom::disconnected, listener, [this](MediaRoom::DisconnectReason reason) {
        m_isReconnecting = false;
        if (!m_isDisconnecting && reason == MediaRoom::DisconnectReason::participantRemoved) {
            // The media server took this user out: the service kicked it, and the kick's notice (message 5)
            // cannot reach a room it is no longer in. It leaves as that notice would have it leave, unless
            // the notice came first and the leave is under way.
            if (!m_leaveInFlight) {
                toast(S::current()->meeting_kicked_tip());
                startDetached(leaveRoom(), "LiveController.leaveRoom");
            }
        } else if (!m_isDisconnecting) {
            // The room stays on screen without media; the media client's own reconnection has given up.
            toast(S::current()->voice_live_disconnected());
        }
        emit changed();
    });
    connect(room, &MediaRoom::trackSubscribed, listener,
            [this](const QString &identity, const MediaRoom::Publication &publication) {
                onTrackSubscribed(identity, publication);
            });
    connect(room, &MediaRoom::trackUnsubscribed, listener, [this] { emit changed(); });
    connect(room, &MediaRoom::participantConnected, listener,
            [this](const MediaRoom::Participant &participant) { onParticipantConnected(participant); });
    connect(room, &MediaRoom::participantDisconnected, listener,
            [this](const MediaRoom::Participant &participant) { onParticipantDisconnected(participant); });
    connect(room, &MediaRoom::activeSpeakersChanged, listener,
            [this](const QList<MediaRoom::Speaker> &speakers) { onActiveSpeakers(speakers); });
    connect(room, &MediaRoom::audioSenderStats, listener, [](const MediaRoom::AudioSenderStats &stats) {
        roomLog(QStringLiteral("状态:") + statsText(stats));
    });
    connect(room, &MediaRoom::dataReceived, listener,
            [this](const MediaRoom::DataPacket &packet) { handleData(packet); });
}

void LiveController::onTrackSubscribed(const QString &identity, const MediaRoom::Publication &publication)
{
    if (!m_room)
        return;
    if (publication.kind == MediaRoom::TrackKind::audio)
        // The user's own identity, signed in elsewhere, is never played back here.
        m_room->setAudioPlayback(identity, identity != myId());
    roomLog(QStringLiteral("订阅: ") + identity);
    // With the speaker off, existing subscriptions were dropped by muteAudioOutput(). A track that
    // arrives later has to be dropped here, or a newcomer would be heard despite the setting.
    if (!m_speakerOn)
        _unsubscribeParticipantAudio(identity);
}

void LiveController::onParticipantConnected(const MediaRoom::Participant &participant)
{
    roomLog(QStringLiteral("加入房间: ") + participant.identity);
    if (!m_speakerOn)
        _unsubscribeParticipantAudio(participant.identity);
    getRoomUser2();
    // inRoom tells the views whether the owner is present: 1 here, 2 in onParticipantDisconnected.
    // It is set from the media room's signals without waiting for the next record.
    if (m_roomInfo && !participant.identity.isEmpty() && participant.identity == ownerId())
        m_roomInfo->inRoom = 1;
    emit changed();
}

void LiveController::onParticipantDisconnected(const MediaRoom::Participant &participant)
{
    const QString identity = participant.identity;
    roomLog(QStringLiteral("离开房间: ") + identity);
    // Worked out before the seats are changed, and used twice: to mark the owner absent at once,
    // and at the end to ask the service whether the room was closed. A lost link and an ended
    // meeting look the same to the media room.
    const bool owner = m_roomInfo && !identity.isEmpty() && identity == ownerId();
    if (owner)
        m_roomInfo->inRoom = 2;
    std::erase_if(m_audienceList,
                  [&](const AudienceDetailEntity &person) { return person.userId == identity; });
    for (MicInformation &seat : m_micList) {
        // Empty seats read as an empty user id, so without the first test an empty identity would
        // match and reset every one of them.
        if (identity.isEmpty() || seat.userId.value_or(QString()) != identity)
            continue;
        seat.userId = QString();
        seat.nickName = QString();
        seat.isSomeoneOnMic = false;
        seat.userVip = QStringLiteral("0");
        seat.isSpeaking = false;
    }
    if (owner)
        startDetached(checkOwnerClosed(), "LiveController.checkOwnerClosed");
    emit changed();
}

QCoro::Task<void> LiveController::checkOwnerClosed()
{
    const QPointer<LiveController> self(this);
    auto asking = ApiVoiceLive::instance().getLiveRoomDetail(m_roomCode);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || m_closing)
        co_return;
    // Only read here, not kept: the owner may merely have lost the link.
    const ApiResult<RoomInfoEntity> record = reply.read<RoomInfoEntity>(ReadMode::strict, Decrypt::no);
    // Only a status of "2" is taken as closed. A refused or unreadable reply counts as not closed,
    // so the room stays open while the owner is merely out of reach. m_closing was tested above so
    // that a close already under way is not started twice.
    if (!record || record->status != QStringLiteral("2"))
        co_return;
    toast(S::current()->voice_live_closed());
    // A minimised room has no screen whose removal would end it, so it is torn down directly.
    // Otherwise closeRoom() takes the screen away first.
    if (m_isMinimized) {
        m_isMinimized = false;
        auto ending = disconnect();
        co_await std::move(ending);
        co_return;
    }
    auto closing = closeRoom();
    co_await std::move(closing);
}

void LiveController::onActiveSpeakers(const QList<MediaRoom::Speaker> &speakers)
{
    // An empty report renews the time as well. tick() compares against it and wipes the marks only
    // when no report at all has come for longer than speakingHold.
    m_lastSpeakingAt = app_clock::now();
    roomLog(QStringLiteral("麦克风的说话状态:") + speakersText(speakers));
    // Each report is treated as the complete set of people speaking now: all marks are cleared,
    // then set again for those it names. The owner has a separate flag because the owner holds no
    // seat.
    for (MicInformation &seat : m_micList)
        seat.isSpeaking = false;
    m_isOwnerSpeaking = false;
    if (speakers.isEmpty())
        emit changed();
    const QString owner = ownerId();
    for (const MediaRoom::Speaker &speaker : speakers) {
        if (!owner.isEmpty() && speaker.identity == owner) {
            m_isOwnerSpeaking = true;
            emit changed();
        } else {
            updateSpeakingStatus(speaker.identity);
        }
    }
}

void LiveController::updateSpeakingStatus(const QString &identity)
{
    // Without this test an empty identity would mark the first unoccupied seat as speaking. An
    // identity without a seat, such as someone in the audience, changes nothing.
    if (identity.isEmpty())
        return;
    for (MicInformation &seat : m_micList) {
        if (seat.userId.value_or(QString()) != identity)
            continue;
        seat.isSpeaking = true;
        emit changed();
        return;
    }
}

// ---- The record ----

QCoro::Task<void> LiveController::initRoomInfo(std::function<void()> callback)
{
    // The one place where the room's state is taken over from the service: record, seats, own role
    // and ban. Start, reconnection, seat changes and several message types all end here. On a
    // refused or unreadable reply it returns before changing anything, so the previous state stays
    // in use and the callback is not run.
    const QPointer<LiveController> self(this);
    auto asking = ApiVoiceLive::instance().getLiveRoomDetail(m_roomCode);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live())
        co_return;
    const ApiResult<RoomInfoEntity> record = reply.read<RoomInfoEntity>(ReadMode::strict, Decrypt::no);
    if (!record)
        co_return;
    m_roomInfo = *record;
    m_roomNo = nonEmpty(record->roomNo, QString());
    m_micList = record->roomSeat.value_or(std::vector<MicInformation>{});
    m_isAdmin = record->identity == QStringLiteral("2");
    m_isBanned = record->banSpeech.value_or(QString()) == QStringLiteral("1");
    // An empty own id is never taken for the owner, even if the record's owner id were empty too.
    m_isOwner = !myId().isEmpty() && record->userId == myId();
    // The callback already sees the new seats and role flags, but still the old m_myMic, which
    // getIsOnMic() replaces just below. applyOwnSeat() therefore looks up its seat in m_micList
    // itself.
    if (callback)
        callback();
    getIsOnMic();
    // A closed chat screen also loses the lines it already has, each time a record says so.
    if (record->screenSpeech == 2)
        m_chatList.clear();
    emit changed();
    getRoomUser2();
}

// Takes a copy of the user's seat, which stays valid when the seat list is replaced but can grow
// old until the next record. A muted seat also switches the wish m_micOn off. An unmuted one does
// not switch it back on, so the user's own choice to be silent survives a reload.
void LiveController::getIsOnMic()
{
    m_myMic.reset();
    const QString me = myId();
    if (me.isEmpty())
        return;
    for (const MicInformation &seat : m_micList) {
        if (seat.userId.value_or(QString()) != me)
            continue;
        m_myMic = seat;
        if (seat.isMute.value_or(false))
            m_micOn = false;
    }
}

QCoro::Task<void> LiveController::initCategoryList()
{
    const QPointer<LiveController> self(this);
    auto asking = ApiVoiceLive::instance().getCategoryList();
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live())
        co_return;
    const std::optional<Json> data = listIn(reply);
    if (!data)
        co_return;
    std::vector<VoiceCategoryEntity> types;
    // An entry that cannot be read is left out and the others are kept. The finished list replaces
    // the old one in a single step, while a refused reply leaves the old one as it was.
    for (const Json &entry : *data) {
        QString error;
        if (std::optional<VoiceCategoryEntity> type = VoiceCategoryEntity::fromJson(entry, &error))
            types.push_back(std::move(*type));
    }
    m_categoryList = std::move(types);
    emit changed();
}

// ---- Data messages ----

namespace {

constexpr char kServerTopic[] = "server_message";

// Whether the comma-joined ids name `id` as a whole.
bool namesId(const QString &ids, const QString &id)
{
    // Splitting an empty text gives one empty part, which would equal an empty id; hence the early
    // return. Whole parts are compared, so "112,30" does not name "12", while "7, 12" does, since
    // the blanks are trimmed.
    if (id.isEmpty())
        return false;
    for (const QString &part : ids.split(QLatin1Char(','))) {
        if (part.trimmed() == id)
            return true;
    }
    return false;
}

// Any failure, be it broken JSON, something other than an object or a record that cannot be built,
// gives no value. The error text is dropped, and callers treat the message as not received.
template <class Record> std::optional<Record> recordIn(const QString &content)
{
    const std::optional<Json> json = json_util::parse(content);
    if (!json || !json->is_object())
        return std::nullopt;
    QString error;
    return Record::fromJson(*json, &error);
}

// The receivers one gift may name: the seats and the host of a room, with room to spare. A gift naming more
// was not bought in this room; it shows nothing.
constexpr qsizetype kMaxGiftReceivers = 20;

// The names or ids of a comma-joined list, none when it names more than kMaxGiftReceivers.
std::optional<QStringList> giftReceivers(const std::optional<QString> &joined)
{
    // Commas are counted before splitting, so an overlong list is refused without building its
    // parts. One comma fewer than names: 19 commas are 20 receivers and pass, 20 commas are 21 and
    // do not. An absent list is not refused; it gives a single empty entry.
    const QString text = joined.value_or(QString());
    if (text.count(QLatin1Char(',')) >= kMaxGiftReceivers)
        return std::nullopt;
    return text.split(QLatin1Char(','));
}

// Only the media server's word counts for who sent a line: a line naming someone else is forged.
bool writtenBy(const std::optional<QString> &claimed, const std::optional<QString> &sender)
{
    return !sender || claimed.value_or(QString()) == *sender;
}

} // namespace

QCoro::Task<void> LiveController::sendNoticeMessage(QString content, std::int64_t msgType)
{
    // The content is itself JSON text for most message types and is nested as a string in the
    // envelope. A failed publish is only logged, so callers cannot learn of it. Nothing of the
    // controller is used after the wait, which is why there is no self test here.
    if (!m_room || !m_room->localParticipant())
        co_return;
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    LiveMsgBodyRoot envelope;
    envelope.msgType = msgType;
    envelope.content = std::move(content);
    envelope.userId = me.uid();
    envelope.nickName = me.nickname.value_or(QString());
    try {
        auto publishing =
            m_room->publishData(json_util::dumpUtf8(envelope.toJson()), MediaRoom::DataOptions{});
        co_await std::move(publishing);
    } catch (...) {
        roomLog(QStringLiteral("发送消息失败: ") + media_room_factory::errorType(std::current_exception()));
    }
}

void LiveController::sendEnterRoomMessage()
{
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    QString vehicle = me.vehicleGif.value_or(QString());
    if (vehicle == QStringLiteral("null"))
        vehicle.clear();
    if (!vehicle.isEmpty()) {
        // playGiftSvga reads only the effect's address from the gift, so an entrance effect can go
        // through the gift queue as a record with that single field set. It then takes its turn
        // among the gifts.
        GiftMsgEntity effect;
        effect.giftGif = vehicle;
        playGiftSvga(effect);
    }
    LiveChatEntity line;
    line.name = me.nickname.value_or(QString());
    // The address of the entrance effect travels as the line's content. On the receiving side
    // handleEnvelope plays it when a line of type 9 has a non-empty content; without a vehicle the
    // line only announces the entrance.
    line.content = vehicle;
    line.userId = me.uid();
    line.msgType = 9;
    line.headFrameUrl = me.headFrameUrl;
    line.nobilityUrl = me.nobilityUrl;
    line.danUrl = me.danUrl;
    line.bubble = me.bubble.value_or(-1);
    line.userVip = me.userVip;
    m_chatList.push_back(line);
    emit changed();
    startDetached(sendNoticeMessage(json_util::dump(line.toJson()), 9), "LiveController.sendNoticeMessage");
}

QString LiveController::chatRefusal() const
{
    // An empty result means that writing is allowed. A closed chat screen stops only plain
    // members, identity "3", and an absent screenSpeech counts as closed because it becomes 0, not
    // 1. The ban is tested second and applies whatever the person's role.
    if (m_roomInfo && m_roomInfo->screenSpeech.value_or(0) != 1 &&
        m_roomInfo->identity == QStringLiteral("3") && !m_isOwner && !m_isAdmin)
        return S::current()->voice_live_chat_closed();
    if (m_isBanned)
        return S::current()->live_send_msg_hint_2();
    return QString();
}

bool LiveController::openChatInput(bool emoji)
{
    const QString refusal = chatRefusal();
    if (!refusal.isEmpty()) {
        toast(refusal);
        return false;
    }
    // Set before the signal, so the input that opens in answer to it already finds the right
    // choice between text and emoji.
    setShowEmoji(emoji);
    emit showBottomInput();
    return true;
}

void LiveController::setShowEmoji(bool show)
{
    if (m_showEmoji == show)
        return;
    m_showEmoji = show;
    emit changed();
}

QCoro::Task<void> LiveController::sendChatMessage(QString text)
{
    const QPointer<LiveController> self(this);
    // A chat line goes out after the one before it.
    TurnInLine turn(m_lastChatSend);
    // The place in line was taken above, before this check, so the order of sending decides and
    // not the speed of the replies. With A sent before B, B's check may come back first, yet B
    // still waits for A's turn to end before it is published.
    auto checking = ApiVoiceLive::instance().checkMessageSafe(text);
    const BaseResponse reply = co_await std::move(checking);
    if (turn.previous)
        co_await *turn.previous;
    // A refusal was shown by the request pipeline with the service's own words.
    if (!self || !live() || !reply.isSuccess())
        co_return;
    co_await publishChatLine(0, std::move(text));
}

QCoro::Task<void> LiveController::sendChatImageMessage(QString url)
{
    const QPointer<LiveController> self(this);
    // Pictures use the same line of turns as texts, so a picture sent between two texts appears
    // between them. There is no text check, and the line goes out as type 16.
    TurnInLine turn(m_lastChatSend);
    if (turn.previous)
        co_await *turn.previous;
    if (!self)
        co_return;
    co_await publishChatLine(16, std::move(url));
}

QCoro::Task<void> LiveController::publishChatLine(std::int64_t msgType, QString content)
{
    const QPointer<LiveController> self(this);
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    LiveChatEntity line;
    line.name = me.nickname.value_or(QString());
    line.content = content;
    line.userId = me.uid();
    line.msgType = msgType;
    line.headFrameUrl = me.headFrameUrl;
    line.nobilityUrl = me.nobilityUrl;
    line.danUrl = me.danUrl;
    line.bubble = me.bubble.value_or(-1);
    line.userVip = me.userVip;
    // Without a media connection there is nobody to send to. The line is still added to the user's
    // own list, so what was written does not vanish.
    if (!m_room || !m_room->localParticipant()) {
        appendLine(std::move(line));
        emit changed();
        co_return;
    }
    // The line as peers read it, its keys in the order they expect.
    const auto orNull = [](const std::optional<QString> &v) { return v ? Json(*v) : Json(); };
    Json wire = Json::object();
    wire["name"] = orNull(line.name);
    wire["content"] = orNull(line.content);
    wire["userId"] = orNull(line.userId);
    wire["msgType"] = msgType;
    wire["headFrameUrl"] = orNull(line.headFrameUrl);
    wire["nobilityUrl"] = orNull(line.nobilityUrl);
    wire["danUrl"] = orNull(line.danUrl);
    wire["bubble"] = line.bubble;
    wire["userVip"] = orNull(line.userVip);
    LiveMsgBodyRoot envelope;
    envelope.msgType = msgType;
    envelope.content = json_util::dump(wire);
    envelope.userId = me.uid();
    envelope.nickName = me.nickname.value_or(QString());
    try {
        auto publishing =
            m_room->publishData(json_util::dumpUtf8(envelope.toJson()), MediaRoom::DataOptions{});
        co_await std::move(publishing);
    } catch (...) {
        roomLog(QStringLiteral("发送消息失败: ") + media_room_factory::errorType(std::current_exception()));
        co_return;
    }
    // The user's own line is added only now, after publishing succeeded; a failure returned above.
    // The list thus never shows as sent a line that could not be published.
    if (!self || !live())
        co_return;
    appendLine(std::move(line));
    emit changed();
}

// Asks the view to scroll but does not emit changed(): the callers do that once, after their other
// updates.
void LiveController::appendLine(LiveChatEntity line)
{
    m_chatList.push_back(std::move(line));
    emit scrollToBottom();
}

void LiveController::handleData(const MediaRoom::DataPacket &packet)
{
    // decode() returns a lazy result, and the conversion runs when it is assigned to the QString,
    // so hasError() means something only after that line. Stateless makes a character cut off at
    // the end of the payload an error instead of something to be continued by the next packet.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(packet.payload);
    if (decoder.hasError()) {
        roomLog(QStringLiteral("收到无法解码的消息"));
        return;
    }
    // Chat texts are in it: the developer's console only.
    roomLog(QStringLiteral("收到消息: ") + text);
    if (packet.topic == QLatin1String(kServerTopic))
        return;
    handleEnvelope(text, packet.senderIdentity);
    emit changed();
}

// Decides whether moderation messages are obeyed: the owner and the ids in m_admins may moderate.
// A false result implies that the sender is known, and moderate() relies on this when it
// dereferences the optional without a test.
bool LiveController::isManager(const std::optional<QString> &sender) const
{
    if (!sender)
        return true;
    const QString owner = ownerId();
    return (!owner.isEmpty() && *sender == owner) || m_admins.contains(*sender);
}

void LiveController::handleEnvelope(const QString &text, const std::optional<QString> &sender)
{
    const std::optional<LiveMsgBodyRoot> envelope = recordIn<LiveMsgBodyRoot>(text);
    if (!envelope)
        return;
    const std::int64_t type = envelope->msgType.value_or(-1);
    const QString content = envelope->content.value_or(QString());
    const QString me = myId();
    // The envelope's type selects how the content is read: a chat line for 0, 9 and 16, a gift for
    // 4, a seat for 8, 11 and 12, while the moderation types pass through moderate(). An absent
    // type became -1 and falls to the default, as an unknown one does, without effect.
    switch (type) {
    case 0:
    case 16:
    case 9: {
        std::optional<LiveChatEntity> line = recordIn<LiveChatEntity>(content);
        if (!line)
            return;
        if (!writtenBy(line->userId, sender)) {
            roomLog(QStringLiteral("丢弃冒名的聊天消息"));
            return;
        }
        // The envelope's type wins over the one written inside the line, so the list shows the
        // line as the kind it was handled as.
        line->msgType = type;
        const QString vehicle = line->content.value_or(QString());
        appendLine(*line);
        if (type == 9 && !vehicle.isEmpty()) {
            GiftMsgEntity effect;
            effect.giftGif = vehicle;
            playGiftSvga(effect);
        }
        return;
    }
    case 1:
        // The content lists the ids whose admin role changed, and only those people reload. The
        // others find out when a new admin's first moderation message arrives, through
        // moderateOnceAdminsKnown.
        if (namesId(content, me))
            startDetached(reloadForAdmins(), "LiveController.reloadForAdmins");
        return;
    case 13:
        startDetached(initRoomInfo(), "LiveController.initRoomInfo");
        return;
    case 4: {
        std::optional<GiftMsgEntity> gift = recordIn<GiftMsgEntity>(content);
        if (!gift)
            return;
        if (!writtenBy(gift->fromUserId, sender)) {
            roomLog(QStringLiteral("丢弃冒名的礼物消息"));
            return;
        }
        // Names and ids are two separate lists in the message, so both are held to the limit: the
        // names are joined into one chat line, and each id can start a flight of its own.
        const std::optional<QStringList> names = giftReceivers(gift->toUserName);
        if (!names || !giftReceivers(gift->toUserId)) {
            roomLog(QStringLiteral("丢弃收礼人过多的礼物消息"));
            return;
        }
        // A participant's gift names its giver as the media server knows them, not as the packet says.
        if (sender && m_room) {
            for (const MediaRoom::Participant &participant : m_room->remoteParticipants()) {
                if (participant.identity == *sender)
                    gift->fromUserName = splitParticipantName(participant.name).first;
            }
        }
        // One line per gift, naming its receivers together.
        if (!(m_roomInfo && m_roomInfo->giftNotic == 2)) {
            // The line carries the whole gift as JSON in its content, taken after the giver's name
            // was corrected above. With giftNotic at 2 the line is left out, and playGiftSvga
            // below also stops by itself; only the flight is still drawn.
            LiveChatEntity line;
            line.name = names->join(QStringLiteral("、"));
            line.content = json_util::dump(gift->toJson());
            line.userId = gift->fromUserId;
            line.msgType = 4;
            line.bubble = -1;
            m_chatList.push_back(std::move(line));
            emit changed();
            emit scrollToBottom();
        }
        playGiftAnimation(*gift);
        playGiftSvga(*gift);
        return;
    }
    case 8:
    case 11:
    case 12:
        receiveSeatChange(type, content);
        return;
    case 2:
    case 3:
    case 5:
    case 14:
    case 15:
    case 17:
    case 18:
        moderate(type, content, envelope->nickName.value_or(QString()), sender);
        return;
    default:
        return;
    }
}

void LiveController::moderate(std::int64_t type, const QString &content, const QString &nickName,
                              const std::optional<QString> &sender)
{
    if (isManager(sender)) {
        applyModeration(type, content, nickName);
        return;
    }
    // Someone made an admin since the list was read: ask once per identity.
    if (!m_adminChecks.contains(*sender)) {
        // Noted before the request is started, not after the answer. However many messages one
        // unknown sender writes, the admin list is asked for once on their account.
        m_adminChecks.insert(*sender);
        startDetached(moderateOnceAdminsKnown(type, content, nickName, *sender),
                      "LiveController.moderateOnceAdminsKnown");
        return;
    }
    roomLog(QStringLiteral("丢弃无管理权限者的消息: %1").arg(type));
}

QCoro::Task<void> LiveController::moderateOnceAdminsKnown(std::int64_t type, QString content,
                                                          QString nickName, QString sender)
{
    // The arguments are taken by value because the packet they came from is gone when the reply
    // arrives. For the same reason changed() is emitted here: the one in handleData has long been
    // sent by then.
    const QPointer<LiveController> self(this);
    auto asking = refreshAdmins();
    co_await std::move(asking);
    if (!self || !live())
        co_return;
    if (!isManager(sender)) {
        roomLog(QStringLiteral("丢弃无管理权限者的消息: %1").arg(type));
        co_return;
    }
    applyModeration(type, content, nickName);
    emit changed();
}

void LiveController::applyModeration(std::int64_t type, const QString &content, const QString &nickName)
{
    const QString me = myId();
    switch (type) {
    case 2:
    case 3: {
        if (!m_roomInfo)
            return;
        // A message without content has a null text, which is read as "1", on. A text that is
        // empty or not a number is ignored, so the setting stays as it was.
        bool isNumber = false;
        const std::int64_t value = (content.isNull() ? QStringLiteral("1") : content).toLongLong(&isNumber);
        if (!isNumber)
            return;
        (type == 2 ? m_roomInfo->screenSpeech : m_roomInfo->giftNotic) = value;
        return;
    }
    case 5:
        if (!me.isEmpty() && content == me && !m_leaveInFlight) {
            toast(S::current()->meeting_kicked_tip());
            startDetached(leaveRoom(), "LiveController.leaveRoom");
        }
        return;
    case 14: {
        // The new notice appears under this user's own name, in the same form as the one shown on
        // entering. The reload that follows brings the notice into the record as well.
        const AuthedInfo &user = UserInfoVm::instance().currentUser();
        LiveChatEntity line;
        line.name = user.nickname.value_or(QString());
        line.content = content;
        line.userId = me;
        line.msgType = 10;
        line.bubble = -1;
        appendLine(std::move(line));
        startDetached(initRoomInfo(), "LiveController.initRoomInfo");
        return;
    }
    case 15: {
        // Invitations are published to the whole room, so each client compares the seat's user id
        // with its own and stays quiet unless it is the one invited.
        const std::optional<MicInformation> seat = recordIn<MicInformation>(content);
        if (seat && !me.isEmpty() && seat->userId == me)
            emit seatInvitation(nickName, seat->micId.value_or(QString()));
        return;
    }
    case 17:
    case 18:
        if (!me.isEmpty() && content == me)
            m_isBanned = type == 17;
        return;
    default:
        return;
    }
}

void LiveController::receiveSeatChange(std::int64_t type, const QString &content)
{
    const std::optional<MicInformation> seat = recordIn<MicInformation>(content);
    if (!seat)
        return;
    const QString me = myId();
    // A change to someone else's seat only needs the new record. The message's own values are not
    // copied into the seat list in either case.
    if (me.isEmpty() || seat->userId != me) {
        startDetached(initRoomInfo(), "LiveController.initRoomInfo");
        return;
    }
    // Anyone may send these (an invitee announces its own seat): what they do to the microphone is read from
    // the user's seat in the reloaded record, never from the message. A failed reload leaves it alone.
    startDetached(initRoomInfo([this, type] { applyOwnSeat(type); }), "LiveController.initRoomInfo");
}

void LiveController::applyOwnSeat(std::int64_t type)
{
    // The owner holds no seat: no seat message speaks for the owner's microphone.
    if (m_isOwner)
        return;
    const QString me = myId();
    const MicInformation *mine = nullptr;
    for (const MicInformation &seat : m_micList) {
        if (seat.userId == me)
            mine = &seat;
    }
    const bool muted = mine && mine->isMute.value_or(false);
    // Left empty, it means that the microphone is not touched. Type 8 without a seat in the record
    // gives false, so a person taken off a seat goes silent. Type 11 acts only if the seat is
    // locked. Type 12 on an unmuted seat gives m_micOn, so lifting a mute does not open a
    // microphone the user had switched off.
    std::optional<bool> on;
    if (type == 8)
        on = mine && !muted;
    else if (type == 11 && mine && mine->isLock.value_or(false))
        on = false;
    else if (type == 12 && mine)
        on = !muted && m_micOn;
    if (on)
        startDetached(_setMicrophoneWithAEC(*on), "LiveController._setMicrophoneWithAEC");
}

// Prefers the record's number and falls back on the one given when the screen was attached, so
// leaving works even if no record could be read. currentRoomCode() does the same for the code.
QString LiveController::currentRoomNo() const
{
    return m_roomInfo ? nonEmpty(m_roomInfo->roomNo, m_roomNo) : m_roomNo;
}

QString LiveController::currentRoomCode() const
{
    return m_roomInfo ? nonEmpty(m_roomInfo->roomCode, m_roomCode) : m_roomCode;
}

QCoro::Task<void> LiveController::refreshAdmins()
{
    const QPointer<LiveController> self(this);
    const QString roomNo = currentRoomNo();
    if (roomNo.isEmpty())
        co_return;
    auto asking = ApiVoiceLive::instance().getLiveAdminListQuietly(roomNo);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live())
        co_return;
    const std::optional<Json> data = listIn(reply);
    if (!data)
        co_return;
    // The set is built aside and swapped in whole. A refused or unreadable reply returned above,
    // so the admins known so far keep their rights.
    QSet<QString> admins;
    for (const Json &person : *data) {
        if (!person.is_object())
            continue;
        if (const QString id = json_util::idText(person, "userId");
            !id.isEmpty() && id != QStringLiteral("null"))
            admins.insert(id);
    }
    m_admins = std::move(admins);
}

// The record carries this user's own role, the admin list the ids whose moderation is obeyed; a
// change of admins touches both. They are read one after the other, so the second request uses the
// room number of the new record.
QCoro::Task<void> LiveController::reloadForAdmins()
{
    const QPointer<LiveController> self(this);
    auto reloading = initRoomInfo();
    co_await std::move(reloading);
    if (!self || !live())
        co_return;
    auto asking = refreshAdmins();
    co_await std::move(asking);
}

// ---- Audience ----

std::vector<AudienceDetailEntity>
LiveController::audienceOf(const Me &me, const QString &ownerId, const std::vector<MicInformation> &seats,
                           const QList<MediaRoom::Participant> &participants)
{
    // Audience means everyone present who is neither the owner nor seated. The user is placed
    // first, being absent from the remote participants. With owner 1, seat holder 2, user 3 and
    // participants 1, 2 and 4, the result is 3 and 4.
    QSet<QString> seated;
    for (const MicInformation &seat : seats) {
        if (const QString id = seat.userId.value_or(QString()); !id.isEmpty())
            seated.insert(id);
    }
    std::vector<AudienceDetailEntity> list;
    list.reserve(size_t(participants.size()) + 1);
    if (me.id != ownerId && !seated.contains(me.id)) {
        AudienceDetailEntity self;
        self.nickname = me.nickname;
        self.userSex = me.sex;
        self.userId = me.id;
        list.push_back(std::move(self));
    }
    for (const MediaRoom::Participant &participant : participants) {
        if ((!ownerId.isEmpty() && participant.identity == ownerId) || seated.contains(participant.identity))
            continue;
        const auto [nickname, sex] = splitParticipantName(participant.name);
        AudienceDetailEntity person;
        person.nickname = nickname;
        person.userSex = sex;
        person.userId = participant.identity;
        list.push_back(std::move(person));
    }
    return list;
}

void LiveController::getRoomUser2()
{
    if (!m_room)
        return;
    const AuthedInfo &user = UserInfoVm::instance().currentUser();
    const Me me{user.uid(), user.nickname.value_or(QString()),
                user.user_sex.value_or(QStringLiteral("null"))};
    m_audienceList = audienceOf(me, ownerId(), m_micList, m_room->remoteParticipants());
    // The count from the service is overwritten with the audience's size, so it leaves out the
    // owner and the people on seats.
    if (m_roomInfo)
        m_roomInfo->userCount = std::int64_t(m_audienceList.size());
    emit changed();
}

// ---- Audio ----

QCoro::Task<void> LiveController::_setMicrophoneWithAEC(bool on)
{
    // Switches the device only; m_micOn is the callers' business and stays as they set it even
    // when this fails. Without a local participant, that is before the media room is joined,
    // nothing happens.
    const QPointer<LiveController> self(this);
    if (!m_room || !m_room->localParticipant())
        co_return;
    // The room applies its capture options (echo cancellation and the rest) whenever it enables the
    // microphone.
    std::exception_ptr failure;
    try {
        auto switching = m_room->setMicrophoneEnabled(on);
        co_await std::move(switching);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !self || !live())
        co_return;
    // Only a failed switching on is worth a message, and not when the cause is a missing
    // connection, which says nothing about the microphone. m_micRefusalShown is set before the
    // toast and is not cleared here.
    const QString type = media_room_factory::errorType(failure);
    roomLog(QStringLiteral("切换麦克风失败: ") + type);
    // micOn keeps the wish; the user is told once per room that only listening works.
    if (on && type != QLatin1String(media_room_errors::kNotConnected) && !m_micRefusalShown) {
        m_micRefusalShown = true;
        toast(S::current()->call_notice_mic_on_failed());
    }
}

QCoro::Task<void> LiveController::closeMic()
{
    // Despite its name this toggles. The owner has no seat and can always switch; anyone else
    // needs a seat, and one that is not muted. The wish flips and is shown before the device has
    // answered.
    if (m_isOwner) {
        m_micOn = !m_micOn;
        emit changed();
        auto applying = _setMicrophoneWithAEC(m_micOn);
        co_await std::move(applying);
        co_return;
    }
    if (!m_myMic)
        co_return;
    if (m_myMic->isMute.value_or(false)) {
        toast(S::current()->voice_live_seat_muted());
        co_return;
    }
    m_micOn = !m_micOn;
    emit changed();
    auto applying = _setMicrophoneWithAEC(m_micOn);
    co_await std::move(applying);
}

void LiveController::muteAudioOutput()
{
    if (!m_room) {
        roomLog(QStringLiteral("静音音频输出失败: no room"));
        return;
    }
    // Carries out the current m_speakerOn for everyone present: true subscribes their audio, false
    // unsubscribes it, which stops the sound from being sent here at all instead of merely playing
    // it silently.
    for (const MediaRoom::Participant &participant : m_room->remoteParticipants()) {
        for (const MediaRoom::Publication &publication : m_room->publications(participant.identity)) {
            if (publication.kind == MediaRoom::TrackKind::audio)
                m_room->setSubscribed(participant.identity, publication.sid, m_speakerOn);
        }
    }
    // A new subscription takes a moment to come through, and _startAllRemoteAudioTracks() only
    // considers tracks already subscribed. Called right away it could find none, hence the delay.
    if (m_speakerOn && m_timers) {
        ui_clock::singleShot(audioStartDelay, m_timers, [this] {
            if (live())
                _startAllRemoteAudioTracks();
        });
    }
}

// Starts playback for people with at least one subscribed audio track and skips the user's own
// identity, as onTrackSubscribed does. It may be called repeatedly, and does nothing while the
// speaker is off.
void LiveController::_startAllRemoteAudioTracks()
{
    if (!m_room || !m_speakerOn)
        return;
    const QString me = myId();
    for (const MediaRoom::Participant &participant : m_room->remoteParticipants()) {
        if (participant.identity == me)
            continue;
        bool hasAudio = false;
        for (const MediaRoom::Publication &publication : m_room->publications(participant.identity))
            hasAudio =
                hasAudio || (publication.kind == MediaRoom::TrackKind::audio && publication.subscribed);
        if (hasAudio)
            m_room->setAudioPlayback(participant.identity, true);
    }
}

void LiveController::_unsubscribeParticipantAudio(const QString &identity)
{
    if (!m_room)
        return;
    for (const MediaRoom::Publication &publication : m_room->publications(identity)) {
        if (publication.kind == MediaRoom::TrackKind::audio && publication.subscribed)
            m_room->setSubscribed(identity, publication.sid, false);
    }
}

// ---- The tick ----

void LiveController::armTick()
{
    // Each tick arms the next one, so there is never more than one pending. live() is asked again
    // after tick() because the tick itself may have begun to close the room.
    ui_clock::singleShot(tickPeriod, m_timers, [this] {
        if (!live())
            return;
        tick();
        if (live())
            armTick();
    });
}

void LiveController::tick()
{
    const QDateTime now = app_clock::now();
    const QString endText = m_roomInfo ? m_roomInfo->lastEndTime.value_or(QString()) : QString();
    if (!endText.isEmpty()) {
        if (const std::optional<QDateTime> end = parseEndTime(endText)) {
            const qint64 leftMs = now.msecsTo(*end);
            // Division drops the fraction toward zero: 65400 ms left gives 65 and "01:05", but 400
            // ms past the end also gives 0, not a negative number. The end is therefore judged by
            // leftMs below, while left serves only the display.
            const qint64 left = leftMs / 1000;
            if (left >= 0 && left <= kCountdownSeconds) {
                const QString text = countdownTextFor(left);
                if (text != m_countdownText) {
                    m_countdownText = text;
                    emit changed();
                }
            }
            if (leftMs < 0)
                meetingTimeOver();
        }
    }
    if (!live())
        return;
    // A safeguard against marks that stay lit when reports stop coming. With a hold of 2000 ms, a
    // tick exactly 2000 ms after the last report changes nothing; the one after it clears the
    // owner's flag and every seat.
    if (m_lastSpeakingAt.msecsTo(now) > speakingHold.count()) {
        bool cleared = m_isOwnerSpeaking;
        m_isOwnerSpeaking = false;
        for (MicInformation &seat : m_micList) {
            cleared = cleared || seat.isSpeaking.value_or(false);
            seat.isSpeaking = false;
        }
        if (cleared)
            emit changed();
    }
}

void LiveController::meetingTimeOver()
{
    // Until the room is ready the owner could not end it anyway; the next tick sees the end again.
    if (!m_roomReady || m_closing)
        return;
    const qint64 now = app_clock::nowMs();
    // Runs once per room, at the first tick past the end: everyone is told, and people other than
    // the owner leave. For the owner the next allowed attempt is set to now, so the code below
    // asks at once.
    if (!m_endSeen) {
        m_endSeen = true;
        toast(S::current()->voice_live_time_over());
        if (!m_isOwner) {
            // Everyone else only leaves; the room closes here whatever the service answers.
            startDetached(leaveOrEnd(false, true), "LiveController.leaveRoom");
            return;
        }
        m_nextCloseAtMs = now;
    }
    // The owner's request repeats until the room closes. With a closeRetryPeriod of 10 seconds, a
    // first attempt at second 0 makes the ticks at 1 to 9 return here, and the one at 10 asks
    // again unless an answer is still awaited.
    if (!m_isOwner || m_closeInFlight || now < m_nextCloseAtMs)
        return;
    m_nextCloseAtMs = now + closeRetryPeriod.count();
    // The service's refusal was said once; the retries ask again without saying it every time.
    startDetached(leaveOrEnd(true, false, m_endRefused), "LiveController.endLive");
}

// ---- Leaving ----

QCoro::Task<void> LiveController::leaveRoom()
{
    // One leave at a time: a kick's notice and the media server's removal both ask for it, and a second click
    // of the way out too.
    if (m_leaveInFlight)
        co_return;
    m_leaveInFlight = true;
    // Cleared however the leave ends, unless the controller went with it.
    const auto done = qScopeGuard([this, self = QPointer<LiveController>(this)] {
        if (self)
            m_leaveInFlight = false;
    });
    auto leaving = leaveOrEnd(false, false);
    co_await std::move(leaving);
}

QCoro::Task<void> LiveController::endLive()
{
    if (!m_roomReady) {
        toast(S::current()->voice_live_loading());
        co_return;
    }
    auto ending = leaveOrEnd(true, false);
    co_await std::move(ending);
}

QCoro::Task<void> LiveController::leaveOrEnd(bool end, bool closeWhateverAnswer, bool quiet)
{
    // The common path for leaving (end false) and for ending the meeting for all (end true).
    // Without a room number or code the service cannot be asked, so the room simply closes here.
    const QPointer<LiveController> self(this);
    const QString roomNo = currentRoomNo();
    const QString roomCode = currentRoomCode();
    if (roomNo.isEmpty() || roomCode.isEmpty()) {
        toast(S::current()->voice_live_room_broken());
        auto closing = closeRoom();
        co_await std::move(closing);
        co_return;
    }
    if (end)
        m_closeInFlight = true;
    auto asking = end ? ApiVoiceLive::instance().stopLive(roomNo, roomCode, quiet)
                      : ApiVoiceLive::instance().leaveRoom(roomNo, roomCode);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live())
        co_return;
    // Clearing the flag lets the tick try again after a refusal, and m_endRefused makes that next
    // attempt a quiet one. A success clears m_endRefused, but then the room closes anyway.
    if (end) {
        m_closeInFlight = false;
        m_endRefused = !reply.isSuccess();
    }
    // Refused: the user stays in the room (the pipeline has shown the service's message).
    if (!reply.isSuccess() && !closeWhateverAnswer)
        co_return;
    auto closing = closeRoom();
    co_await std::move(closing);
}

QCoro::Task<void> LiveController::closeRoom()
{
    // The screen goes on the event loop; until then nothing decides to close again.
    m_closing = true;
    retire();
    if (!m_isMinimized && m_screen) {
        // The screen's going tears the room down.
        QWidget *screen = m_screen.data();
        // A removed screen reports its going through detachScreen(), which starts the teardown, so
        // this branch ends without doing it. If there is no navigator, or it does not remove the
        // screen, the teardown is started directly below.
        if (Navigator *navigator = Navigator::maybeOf(screen); navigator && navigator->removeRoute(screen))
            co_return;
    }
    auto ending = disconnect();
    co_await std::move(ending);
}

// ---- Teardown ----

void LiveController::retire()
{
    // From here on the room is going: a screen opened meanwhile gets a controller of its own, never this
    // one (whose teardown would take its room and its screen away from it).
    if (slot() == this)
        slot() = nullptr;
    if (!retiring().contains(QPointer<LiveController>(this)))
        retiring().append(QPointer<LiveController>(this));
}

QCoro::Task<void> LiveController::disconnect()
{
    // Closing can be asked for from several sides, such as the screen's going and closeRoom(). The
    // first call starts the teardown and later ones wait for the same run, so it happens once.
    if (!m_teardown)
        m_teardown = SharedOutcome<void>::start(tearDown());
    // Awaits a copy of its own, since the member goes with the controller, which posts its own
    // deletion at the end of the teardown.
    SharedOutcome<void> teardown = *m_teardown;
    co_await teardown;
}

QCoro::Task<void> LiveController::tearDown()
{
    // Set before the first wait, so coroutines and timers that wake during the disconnect find
    // live() false and leave the members alone. disconnect() is the only caller; calling this
    // directly would allow a second run.
    m_torn = true;
    retire();
    m_presence.reset();
    m_isDisconnecting = true;
    m_isReconnecting = false;
    emit changed();

    // Moving the room out leaves m_room null during the wait, so the methods that test it return
    // early and nothing new is sent or subscribed on a room that is closing.
    if (std::unique_ptr<MediaRoom> room = std::move(m_room)) {
        try {
            auto leaving = room->disconnect();
            co_await std::move(leaving);
        } catch (...) {
            roomLog(QStringLiteral("断开会议失败: ") +
                    media_room_factory::errorType(std::current_exception()));
        }
        room.reset();
        // The room's media threads free what they held in the allocator's arenas; it goes back now.
        memory_return::soon();
    }
    if (m_timers) {
        m_timers->deleteLater();
        m_timers = nullptr;
    }
    m_roomInfo.reset();
    // The effect player is the screen's; the room only lets go of it.
    ++m_effectRun;
    // The run number has just moved on, so a playHeadEffect that is still loading its file finds
    // it changed and returns without playing.
    if (m_svgaPlayer)
        m_svgaPlayer->stop();
    m_svgaPlayer = nullptr;
    m_isGiftPlaying = false;
    m_roomListener.reset();
    m_isMinimized = false;

    try {
        if (m_floatingEntry)
            m_floatingEntry->deleteLater();
        m_floatingEntry = nullptr;
        runPipInit();
    } catch (...) {
        roomLog(QStringLiteral("关闭悬浮窗失败: ") + media_room_factory::errorType(std::current_exception()));
    }
    m_isDisconnecting = false;
    // Taken off the list before disposed() is sent, so a receiver that asks anyRetiring() no
    // longer counts this controller. The deletion is posted and not immediate, because this
    // coroutine and those waiting for it are still running.
    retiring().removeAll(QPointer<LiveController>(this));
    emit changed();
    emit disposed();
    deleteLater();
}

void LiveController::runPipInit()
{
    if (PipController *pip = PipController::registered())
        startDetached(pip->pipInit(), "PipController.pipInit");
}

} // namespace voice_live

namespace voice_live {

// The pointer leads into m_micList and is good only until the next record replaces that list. Look
// the seat up again after a wait instead of keeping the result across it.
const MicInformation *LiveController::seatOf(const QString &micId) const
{
    for (const MicInformation &seat : m_micList) {
        if (seat.micId == micId)
            return &seat;
    }
    return nullptr;
}

QCoro::Task<void> LiveController::setSeat(QString userId, std::int64_t isUpSeat, QString micId, bool isMine,
                                          std::int64_t proactive)
{
    const QPointer<LiveController> self(this);
    if (!m_roomReady) {
        toast(S::current()->voice_live_loading());
        co_return;
    }
    const QString roomNo = m_roomInfo ? m_roomInfo->roomNo.value_or(QString()) : QString();
    const QString roomCode = m_roomInfo ? m_roomInfo->roomCode.value_or(QString()) : QString();
    auto asking =
        ApiVoiceLive::instance().setLiveUserSeat(roomNo, roomCode, userId, isUpSeat, micId, proactive);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || !reply.isSuccess())
        co_return;
    if (isMine) {
        // The list still holds the seats from before this change, as the reload starts only at the
        // end. That is enough here, because just the seat's mute setting is used. An id not in the
        // list ends the method early.
        const MicInformation *seat = seatOf(micId);
        if (!seat)
            co_return;
        // A muted seat switches the wish m_micOn off too. Leaving a seat silences the device but
        // keeps the wish, so the user's next unmuted seat starts as they last chose.
        bool on = m_micOn;
        if (seat->isMute.value_or(false)) {
            on = false;
            m_micOn = false;
        } else if (isUpSeat == 2) {
            on = false;
        }
        startDetached(_setMicrophoneWithAEC(on), "LiveController._setMicrophoneWithAEC");
        startDetached(sendNoticeMessage(QString(), 13), "LiveController.sendNoticeMessage");
        getRoomUser2();
    } else {
        // For someone else, message 8 names the person and the seat, so that the client concerned
        // can adjust its microphone after reloading. For one's own seat, message 13 above is
        // enough: it only makes the others reload.
        MicInformation told;
        told.userId = userId;
        told.isSomeoneOnMic = isUpSeat != 2;
        told.micId = micId;
        startDetached(sendNoticeMessage(json_util::dump(told.toJson()), 8),
                      "LiveController.sendNoticeMessage");
        const MicInformation *seat = seatOf(micId);
        if (!seat)
            co_return;
        if (!userId.isEmpty() && userId == myId()) {
            const bool on = isUpSeat != 2 && !seat->isMute.value_or(false) && m_micOn;
            startDetached(_setMicrophoneWithAEC(on), "LiveController._setMicrophoneWithAEC");
        }
    }
    emit changed();
    startDetached(initRoomInfo(), "LiveController.initRoomInfo");
}

QCoro::Task<void> LiveController::lockSeat(std::int64_t type, QString micId)
{
    const QPointer<LiveController> self(this);
    const QString roomNo = m_roomInfo ? m_roomInfo->roomNo.value_or(QString()) : QString();
    const QString roomCode = m_roomInfo ? m_roomInfo->roomCode.value_or(QString()) : QString();
    auto asking = ApiVoiceLive::instance().setLiveUserSeatLock(roomNo, roomCode, type, micId);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || !reply.isSuccess())
        co_return;
    startDetached(initRoomInfo(), "LiveController.initRoomInfo");
    for (MicInformation &seat : m_micList) {
        if (seat.micId != micId)
            continue;
        // Patched locally so that the lock shows at once, without waiting for the reload. Message
        // 11 is built after the change and therefore carries the new lock state with the rest of
        // the seat.
        seat.isLock = type == 1;
        startDetached(sendNoticeMessage(json_util::dump(seat.toJson()), 11),
                      "LiveController.sendNoticeMessage");
        break;
    }
    emit changed();
}

QCoro::Task<void> LiveController::lockMic(QString userId, std::int64_t type, QString micId)
{
    const QPointer<LiveController> self(this);
    const QString roomNo = m_roomInfo ? m_roomInfo->roomNo.value_or(QString()) : QString();
    const QString roomCode = m_roomInfo ? m_roomInfo->roomCode.value_or(QString()) : QString();
    auto asking = ApiVoiceLive::instance().setLiveUserSeatMute(roomNo, roomCode, type, micId);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || !reply.isSuccess())
        co_return;
    startDetached(initRoomInfo(), "LiveController.initRoomInfo");
    // Only the person, the mute state and the seat are sent. The local list is not patched; the
    // reload started above brings the change.
    MicInformation told;
    told.userId = userId;
    told.isMute = type == 1;
    told.micId = micId;
    startDetached(sendNoticeMessage(json_util::dump(told.toJson()), 12), "LiveController.sendNoticeMessage");
    if (!userId.isEmpty() && userId == myId()) {
        // The user's own seat was muted or unmuted from here. Unlike a mute message from someone
        // else, which respects m_micOn, unmuting oneself switches the wish and the microphone on.
        m_micOn = type != 1;
        startDetached(_setMicrophoneWithAEC(m_micOn), "LiveController._setMicrophoneWithAEC");
        emit changed();
    }
}

QCoro::Task<void> LiveController::inviteUser(QString userId, QString micId)
{
    // The service is not asked: an invitation is only message 15. The invited client emits
    // seatInvitation on receiving it, and the seat stays as it is until that person takes it.
    MicInformation offer;
    offer.userId = userId;
    offer.isMute = true;
    offer.isSomeoneOnMic = true;
    offer.micId = micId;
    auto sending = sendNoticeMessage(json_util::dump(offer.toJson()), 15);
    co_await std::move(sending);
}

QCoro::Task<void> LiveController::setAdmin(std::function<void()> action, QString adminUserIds,
                                           QString noAdminUserIds)
{
    const QPointer<LiveController> self(this);
    const QString roomNo = m_roomInfo ? m_roomInfo->roomNo.value_or(QString()) : QString();
    auto asking = ApiVoiceLive::instance().addOrRemoveLiveAdmin(roomNo, adminUserIds, noAdminUserIds);
    const BaseResponse reply = co_await std::move(asking);
    if (!self || !live() || !reply.isSuccess())
        co_return;
    // The message names one list: the ids made admin if there are any, otherwise the ids that lost
    // the role. Each client named there reloads its role.
    const QString named = adminUserIds.isEmpty() ? noAdminUserIds : adminUserIds;
    startDetached(sendNoticeMessage(named, 1), "LiveController.sendNoticeMessage");
    if (action)
        action();
    // There was no wait since the last test, but the caller's action may have done anything,
    // including closing the room.
    if (!self || !live())
        co_return;
    startDetached(initRoomInfo(), "LiveController.initRoomInfo");
}

} // namespace voice_live

// ---- Gift effects and flights ----

namespace voice_live {

void LiveController::playGiftAnimation(const GiftMsgEntity &gift)
{
    emit giftAnimationRequested(gift);
    // Flights are drawn by the room screen; a minimised meeting shows the gift lines only.
    if (!m_screen)
        return;
    const QString owner = ownerId();
    // Seat ids start at 1 and grid indexes at 0, so "3" becomes 2. An absent or unreadable id
    // becomes -1, the value that _getUserPosition takes for the host's place.
    const auto seatIndex = [](const MicInformation &seat) {
        return seat.micId.value_or(QStringLiteral("0")).toInt() - 1;
    };
    const auto seatOfUser = [this](const QString &userId) -> const MicInformation * {
        for (const MicInformation &seat : m_micList) {
            if (seat.userId.value_or(QString()) == userId)
                return &seat;
        }
        return nullptr;
    };
    const QString from = gift.fromUserId.value_or(QString());
    // -1 stands for the host. Any other giver must be on a seat, since a flight needs a place to
    // start from; a gift from the audience has its line and effect but no flight.
    int start = -1;
    if (owner.isEmpty() || from != owner) {
        const MicInformation *seat = seatOfUser(from);
        if (from.isEmpty() || !seat || !seat->isSomeoneOnMic.value_or(false))
            return;
        start = seatIndex(*seat);
    }
    if (!gift.toUserId)
        return;
    // One flight is added per receiver, all from the same start. Receivers who are neither the
    // owner nor seated have no place on the screen and are passed over.
    for (const QString &receiver : gift.toUserId->split(QLatin1Char(','))) {
        if (!owner.isEmpty() && receiver == owner) {
            addGiftAnimation(gift, start, -1);
            continue;
        }
        if (receiver.isEmpty())
            continue;
        if (const MicInformation *seat = seatOfUser(receiver))
            addGiftAnimation(gift, start, seatIndex(*seat));
    }
}

void LiveController::playGiftSvga(const GiftMsgEntity &gift, bool isAddList)
{
    // With gift notices off the room plays no effects.
    if (m_roomInfo && m_roomInfo->giftNotic == 2)
        return;
    // False when onGiftEffectCompleted moves on to a gift that already stands at the head of the
    // queue; adding it again would play it twice.
    if (isAddList) {
        // Only SVGA files are effects; the suffix is compared as written.
        if (!gift.giftGif || !gift.giftGif->endsWith(QLatin1String(".svga")))
            return;
        // Past the queue's bound the gift keeps its line and flight but plays no effect.
        if (m_giftQueue.size() >= std::size_t(SvgaLoader::kMaxQueuedEffects))
            return;
        // The gift stays at the head while it loads and plays and is removed when it completes or
        // fails, so the one playing counts toward the bound as well.
        m_giftQueue.push_back(gift);
        emit giftEffectRequested(gift);
    }
    startHeadEffect();
}

void LiveController::setSvgaPlayer(SvgaPlayerWidget *player)
{
    if (m_svgaPlayer == player)
        return;
    if (m_svgaPlayer) {
        // Written with the class name because LiveController::disconnect, the room's teardown,
        // hides the QObject function. Cutting the old player off before stopping it keeps a late
        // completed signal from removing a gift from the queue.
        QObject::disconnect(m_svgaPlayer, nullptr, this, nullptr);
        m_svgaPlayer->stop();
    }
    // An effect cut short by the player going plays again, whole, on the next player.
    ++m_effectRun;
    m_effectLoading = false;
    const bool wasPlaying = m_isGiftPlaying;
    m_isGiftPlaying = false;
    m_svgaPlayer = player;
    if (player) {
        connect(player, &SvgaPlayerWidget::completed, this, &LiveController::onGiftEffectCompleted);
        connect(player, &QObject::destroyed, this, [this, player] {
            if (m_svgaPlayer == player || !m_svgaPlayer)
                setSvgaPlayer(nullptr);
        });
    }
    if (wasPlaying)
        emit changed();
    startHeadEffect();
}

SvgaPlayerWidget *LiveController::svgaPlayer() const
{
    return m_svgaPlayer.data();
}

void LiveController::onGiftEffectCompleted()
{
    m_isGiftPlaying = false;
    // Removes the effect that has just played, which was kept at the head until now, and then
    // starts the one behind it.
    if (!m_giftQueue.empty())
        m_giftQueue.erase(m_giftQueue.begin());
    emit changed();
    if (!m_giftQueue.empty())
        playGiftSvga(m_giftQueue.front(), false);
}

// May be called at any time: it does nothing without a player, while an effect plays or loads,
// with an empty queue or after the teardown began. m_effectLoading is set before the load starts,
// so a gift arriving meanwhile cannot start a second one.
void LiveController::startHeadEffect()
{
    if (!m_svgaPlayer || m_isGiftPlaying || m_effectLoading || m_giftQueue.empty() || m_torn)
        return;
    m_effectLoading = true;
    startDetached(playHeadEffect(m_effectRun, m_giftQueue.front().giftGif.value_or(QString())),
                  "LiveController.playHeadEffect");
}

QCoro::Task<void> LiveController::playHeadEffect(quint64 run, QString url)
{
    const QPointer<LiveController> self(this);
    const SvgaLoader::Loaded loaded = co_await SvgaLoader::loadOrReason(std::move(url));
    // A different run number means that the player was changed or the room torn down during the
    // load. m_effectLoading is left alone here, because setSvgaPlayer has already reset it and may
    // have started a load for the new player.
    if (!self || run != m_effectRun)
        co_return;
    m_effectLoading = false;
    if (!loaded.failure.isEmpty()) {
        // A file that cannot be had is dropped, so the gifts behind it still play.
        roomLog(QStringLiteral("礼物特效无法播放: ") + loaded.failure);
        if (!m_giftQueue.empty())
            m_giftQueue.erase(m_giftQueue.begin());
        startHeadEffect();
        co_return;
    }
    // The player went during the load. The gift stays at the head of the queue, ready for the next
    // player.
    if (!m_svgaPlayer)
        co_return;
    m_svgaPlayer->setMovie(loaded.movie);
    m_svgaPlayer->play();
    m_isGiftPlaying = true;
    emit changed();
}

// The room view can supply the host's real position through m_hostPositionLookup. If there is
// none, or it gives no value or throws, the flight uses a point halfway across the screen and 100
// pixels down, so a failed lookup never costs the flight.
QPointF LiveController::_getHostPosition() const
{
    const QSizeF size = m_screen ? QSizeF(m_screen->size()) : QSizeF();
    const QPointF fallback(size.width() / 2, 100);
    if (!m_hostPositionLookup)
        return fallback;
    try {
        return m_hostPositionLookup().value_or(fallback);
    } catch (const std::exception &error) {
        qDebug().noquote() << QStringLiteral("获取房主位置失败: ") + QString::fromUtf8(error.what());
    } catch (...) {
        qDebug().noquote() << QStringLiteral("获取房主位置失败: ") + QStringLiteral("unknown");
    }
    return fallback;
}

QPointF LiveController::_getUserPosition(int index) const
{
    if (index < 0)
        return _getHostPosition();
    const QSizeF size = m_screen ? QSizeF(m_screen->size()) : QSizeF();
    const double w = size.width();
    const double h = size.height();
    // Seats form a grid of four columns, each a quarter of the width, aimed at the column's
    // middle; rows are 100 pixels apart. On a 400 by 800 screen index 5 is column 1, row 1: x is
    // 100 + 50 = 150, y is 320 - 100 + 100 = 320.
    return QPointF((index % 4) * w / 4 + w / 8, 0.4 * h - 100 + 100 * (index / 4));
}

void LiveController::addGiftAnimation(const GiftMsgEntity &gift, int startIndex, int endIndex)
{
    // Both positions are worked out once, now. A seat change or a resize during the flight does
    // not move its ends.
    m_giftAnimations.push_back(
        GiftAnimationData{gift, _getUserPosition(startIndex), _getUserPosition(endIndex)});
    emit giftFlightsChanged();
    // A flight added during a run joins it: the clock goes on from where it is.
    if (!m_flightTicker)
        armGiftFlightStep();
}

void LiveController::armGiftFlightStep()
{
    m_flightTicker = new QObject(this);
    // The last step is shortened so that the clock lands exactly on the duration. If the tick were
    // 16 ms and the duration 1000, the step at 992 would be 8. m_flightTicker also serves as the
    // sign that a run is under way.
    const std::chrono::milliseconds step = std::min(giftFlightTick, giftFlightDuration - m_flightElapsed);
    ui_clock::singleShot(step, m_flightTicker, [this, step] {
        m_flightElapsed += step;
        stepGiftFlights();
    });
}

void LiveController::stepGiftFlights()
{
    // Deleted later and not at once, because this runs inside the call that the object is the
    // context of. The null pointer lets a new step, or a new run, be armed.
    m_flightTicker->deleteLater();
    m_flightTicker = nullptr;
    // The screen went (minimised or closed): its flights go with it.
    if (m_flightElapsed >= giftFlightDuration || !m_screen) {
        // All flights share one clock and end together, including those that joined late. Setting
        // the time back to zero makes the next gift start a full run.
        m_giftAnimations.clear();
        m_flightElapsed = std::chrono::milliseconds(0);
        emit giftFlightsChanged();
        return;
    }
    emit giftFlightsChanged();
    armGiftFlightStep();
}

double LiveController::giftFlightClock() const
{
    // A duration of zero counts as finished, which also avoids dividing by zero. Otherwise the
    // result is the elapsed share of the run, held between 0 and 1.
    if (giftFlightDuration.count() <= 0)
        return 1;
    return std::clamp(double(m_flightElapsed.count()) / double(giftFlightDuration.count()), 0.0, 1.0);
}

namespace {

// Builds a curve from (0,0) to (1,1) out of its two inner control points, where x is time and y is
// progress. The spline has to end at (1,1), so that point is fixed here and not left to the
// callers.
double bezierCurve(QPointF c1, QPointF c2, double t)
{
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve.valueForProgress(std::clamp(t, 0.0, 1.0));
}

} // namespace

double LiveController::easeIn(double t)
{
    return bezierCurve(QPointF(0.42, 0), QPointF(1, 1), t);
}

double LiveController::easeOut(double t)
{
    return bezierCurve(QPointF(0, 0), QPointF(0.58, 1), t);
}

// The control points mirror each other, so the curve is symmetrical: slow at both ends and halfway
// there at half the time. easeIn is slow only at the start, easeOut only at the end.
double LiveController::easeInOut(double t)
{
    return bezierCurve(QPointF(0.42, 0), QPointF(0.58, 1), t);
}

// One progress value for every flight on the screen; a view combines it with each flight's two
// positions.
double LiveController::giftAnimation() const
{
    return easeInOut(giftFlightClock());
}

} // namespace voice_live
