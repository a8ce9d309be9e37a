/*
 * Runs the life of a one-to-one call in a process-wide singleton. init() stores the call and makes
 * its media room; a caller then joins and sends the invitation, a callee waits for answerCall(),
 * and both arrive at markConnected(). The endings meet in disposeVideo(), which runs one teardown
 * however many parties ask for it. Steps are coroutines that may resume after their call is over,
 * so they carry a QPointer to their room and test isActiveRoom() before touching shared state.
 * Views hear changed() and read the state back.
 */
#include "app/views/meeting/video_chat_vm.h"

#include <algorithm>

#include <QDebug>
#include <QTimer>
#include <QWidget>

#include <stdexcept>

#include "app/components/floating_room_window.h"
#include "app/components/overlay_host.h"
#include "app/desktop/desktop_call_host.h"
#include "app/desktop/desktop_diagnostics.h"
#include "app/provider/user_info_vm.h"
#include "app/router/navigator.h"
#include "app/utils/app_state.h"
#include "app/utils/detached_task.h"
#include "app/utils/im_toast.h"
#include "app/utils/ui_clock.h"
#include "app/views/chat/message_help.h"
#include "app/views/live/api_live.h"
#include "app/views/live/entity/live_token_entity.h"
#include "app/views/meeting/call_waiting_service.h"
#include "app/views/meeting/media_room_factory.h"
#include "app/views/meeting/video_chat_view.h"
#include "engine/plugin_registrar.h"
#include "engine/process_state.h"
#include "engine/services/media_room_service.h"
#include "engine/settings.h"
#include "l10n/s.h"

namespace video_chat {

// A step of placing or joining a call that cannot go on. Its text is for the developer, never shown.
class CallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace video_chat

namespace {

using video_chat::CallError;

// Passed as the message type when sendEndMsg() puts the call record into the chat.
constexpr std::int64_t kCallRecordType = 13;
// Decides whether joining starts the camera. It has to match the constant the screen uses, or
// layout and camera would disagree about which calls have video.
constexpr std::int64_t kChatVideoMode = 2;

std::unique_ptr<MediaRoom> makeRoom()
{
    return media_room_factory::create(VideoChatVM::callRoomOptions());
}

QString errorType(std::exception_ptr error)
{
    return media_room_factory::errorType(error);
}

void callLog(const QString &line)
{
    qDebug().noquote() << line;
}

// A missing id, blanks and the literal text "null" all count as absent, also with spaces around
// them: " null " is refused, "42" passes.
bool presentId(const std::optional<QString> &id)
{
    if (!id)
        return false;
    const QString text = id->trimmed();
    return !text.isEmpty() && text != QStringLiteral("null");
}

// Not awaited, so neither connecting nor teardown waits for the server. A connected call asks for
// the deletion twice, once in markConnected() and again in disposeCall().
void fireDelete(const QString &chanId)
{
    startDetached(CallWaitingService::instance().deleteCall(chanId), "CallWaitingService.deleteCall");
}

// Folds a missing value into an empty string, so callers have a single empty case to test.
QString text(const std::optional<QString> &value)
{
    return value.value_or(QString());
}

// Runs one step of freeing a call's things; its failure is only logged under `label`.
QCoro::Task<void> releaseStep(const char *label, std::function<QCoro::Task<void>()> step)
{
    std::exception_ptr failure;
    try {
        // The closure lives in this coroutine's frame as a parameter. A lambda coroutine reads its
        // captures through its closure, which therefore has to outlast the wait.
        auto running = step();
        co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure)
        callLog(QString::fromUtf8(label) + QStringLiteral("失败: ") + errorType(failure));
}

} // namespace

VideoChatVM &VideoChatVM::instance()
{
    // Allocated once and not destroyed at exit, so references held by widgets and lambdas stay
    // valid for the life of the process.
    static VideoChatVM *vm = new VideoChatVM;
    // A static initialiser runs once, so the reset hook is registered with the first use and not
    // again.
    static const bool reset = process_state::registerReset("VideoChatVM", [] { vm->resetForTests(); });
    (void)reset;
    return *vm;
}

// Clears everything at once without waiting for a disconnect. The listener goes before the room,
// so a room being destroyed has no handler left to call.
void VideoChatVM::resetForTests()
{
    closeFloatingWindow();
    m_ringTimer.reset();
    m_durationTimer.reset();
    m_roomListener.reset();
    m_room.reset();
    videoDispose();
    m_context = nullptr;
    m_callRoute = nullptr;
    m_floatOffset = QPointF();
    m_idle = true;
    m_disposing = false;
    m_busy = false;
    m_disposeFuture.reset();
    m_callInProgress = false;
    ringTimeout = std::chrono::milliseconds(60000);
    durationTick = std::chrono::milliseconds(1000);
}

// The same options serve voice and video calls; for a voice call the camera part lies idle because
// joinSteps() does not start the camera.
MediaRoom::RoomOptions VideoChatVM::callRoomOptions()
{
    MediaRoom::RoomOptions options;
    options.cameraCapture.frontCamera = true;
    options.cameraCapture.width = 960;
    options.cameraCapture.height = 540;
    options.cameraCapture.maxFrameRate = 15;
    options.audioCapture.noiseSuppression = true;
    options.audioCapture.voiceIsolation = true;
    options.audioCapture.echoCancellation = true;
    options.audioCapture.autoGainControl = true;
    options.audioCapture.highPassFilter = true;
    options.audioCapture.typingNoiseDetection = true;
    options.videoPublish.codec = QStringLiteral("vp8");
    options.videoPublish.simulcast = true;
    options.videoPublish.backupCodec = QStringLiteral("vp8");
    options.videoPublish.backupSimulcast = true;
    options.videoPublish.maxFrameRate = 25;
    options.videoPublish.maxBitrate = 800000;
    options.audioPublish.dtx = true;
    options.audioPublish.red = true;
    options.audioPublish.maxBitrate = 24000;
    options.adaptiveStream = true;
    options.dynacast = true;
    // The peer's tracks arrive without a request; the handler for trackSubscribed relies on that,
    // as nothing here subscribes by hand.
    options.autoSubscribe = true;
    return options;
}

QString VideoChatVM::mediaUnavailableReason()
{
    return media_room_factory::unavailableReason();
}

// Hours appear once there are any: 65 seconds give "01:05" and 3725 give "01:02:05". Negative
// input counts as zero, and hours do not wrap at a day: 360000 seconds give "100:00:00".
QString VideoChatVM::formatDuration(std::chrono::seconds duration)
{
    const qint64 total = std::max<qint64>(0, duration.count());
    const auto two = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    const QString hours = two(total / 3600);
    const QString rest = two(total / 60 % 60) + QLatin1Char(':') + two(total % 60);
    return hours == QStringLiteral("00") ? rest : hours + QLatin1Char(':') + rest;
}

// The flag marks the line as busy. The screen sets it before init() and disposeCall() clears it;
// an unchanged value emits nothing.
void VideoChatVM::setCallInProgress(bool active)
{
    if (m_callInProgress == active)
        return;
    m_callInProgress = active;
    emit changed();
}

// Fed by the floating window as it is dragged. The offset is not part of the per-call reset, so
// the next minimised call opens its window in the same place.
void VideoChatVM::setFloatOffset(QPointF offset)
{
    if (m_floatOffset == offset)
        return;
    m_floatOffset = offset;
    emit changed();
}

// The peer is the party that is not this side: the callee's id for the caller, the caller's id for
// the callee. Without a call it is empty, which isPeer() treats as matching nobody.
QString VideoChatVM::peerId() const
{
    if (!m_call)
        return {};
    return text(m_isCaller ? m_call->toUserId : m_call->fromUserId);
}

QString VideoChatVM::roomId() const
{
    return m_call ? text(m_call->chanId) : QString();
}

// The guard that each resumed step relies on. It fails for a deleted room, for a room replaced by
// a later call, and from the moment teardown begins; after a false result a step must leave the
// members alone, since they may already belong to the next call.
bool VideoChatVM::isActiveRoom(const MediaRoom *room) const
{
    return room && room == m_room.get() && !m_disposing && !m_idle;
}

bool VideoChatVM::isPeer(const QString &identity) const
{
    // The check for an empty peer keeps a participant without an identity from passing as the
    // peer.
    const QString peer = peerId();
    return !peer.isEmpty() && identity == peer;
}

void VideoChatVM::showCallNotice(const QString &text)
{
    // Without an overlay host nothing is shown and noticeShown stays silent too, so the signal
    // stands for a notice handed to the toast.
    if (!IMToast::overlayHost())
        return;
    IMToast::showDetached(text);
    emit noticeShown(text);
}

// ---- Starting ----

void VideoChatVM::init(QWidget *context, std::optional<CallEntity> call, bool isCaller)
{
    // minimize() starts its search for a window at this widget. For a reopened screen it is the
    // one thing that changes; the running call stays as it is.
    m_context = context;
    if (!call)
        return;
    m_idle = false;
    // Drops the outcome of the previous call's teardown, so a later disposeVideo() cannot pick it
    // up as its own.
    m_disposeFuture.reset();
    m_call = std::move(call);
    m_isCaller = isCaller;
    // This branch has no room to compare against, so the serial tells the deferred check below
    // whether its call is still the current one.
    const quint64 serial = ++m_callSerial;
    // Without both parties and a channel the call can be neither placed nor answered. No room is
    // made in that case, so answerCall() returns at its first check.
    if (!presentId(m_call->fromUserId) || !presentId(m_call->toUserId) || !presentId(m_call->chanId)) {
        // The screen is up by then, so the notice shows over it and its route goes with the teardown.
        QTimer::singleShot(0, this, [this, serial] {
            if (serial != m_callSerial || !m_call || m_disposing || m_idle)
                return;
            showCallNotice(S::current()->call_notice_expired());
            startDetached(disposeVideo(), "VideoChatVM.disposeVideo");
        });
        emit changed();
        return;
    }
    // The callee's room is made while the call still rings, but it stays unconnected until
    // answerCall() joins it.
    m_room = makeRoom();
    emit changed();
    // The coroutine gets its own copy of the record, because teardown may clear m_call while it
    // waits.
    if (m_isCaller)
        startDetached(startOutgoingCall(QPointer<MediaRoom>(m_room.get()), *m_call),
                      "VideoChatVM.startOutgoingCall");
}

// ---- Placing ----

QCoro::Task<void> VideoChatVM::startOutgoingCall(QPointer<MediaRoom> room, CallEntity call)
{
    // The caller joins before inviting, so it is already in the room when the peer hears of the
    // call. joinChannel() deals with its own failures, hence the bare return on false.
    auto joining = joinChannel(room, call, true);
    const bool joined = co_await std::move(joining);
    if (!joined)
        co_return;
    // co_await is not allowed inside a catch handler, so the failure is stored and dealt with
    // after it. joinChannel() and finishCall() follow the same pattern.
    std::exception_ptr failure;
    try {
        // The join may already have found the peer in the room; then there is nobody to invite.
        if (isActiveRoom(room) && !m_connected) {
            auto inviting = sendInvite(room, call);
            co_await std::move(inviting);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || !isActiveRoom(room))
        co_return;
    callLog(QStringLiteral("发起通话失败: ") + errorType(failure));
    showCallNotice(S::current()->call_notice_start_failed());
    auto ending = disposeVideo();
    co_await std::move(ending);
}

// Makes the waiting record, sends the call message and then starts the ring timeout. False means
// the call ended meanwhile; an exception goes up to startOutgoingCall(), which shows the notice
// and tears down.
QCoro::Task<bool> VideoChatVM::sendInvite(QPointer<MediaRoom> room, CallEntity call)
{
    const QString chanId = text(call.chanId);
    auto creating = CallWaitingService::instance().create(call);
    co_await std::move(creating);
    if (!isActiveRoom(room)) {
        // Teardown has asked for a deletion of its own, but that may have been sent before this
        // record existed, so it is deleted once more.
        fireDelete(chanId);
        co_return false;
    }
    if (m_connected) {
        // The peer came in through the waiting record while it was being made: nobody is left to invite.
        fireDelete(chanId);
        co_return true;
    }
    const QString peer = text(call.toUserId);
    if (peer.trimmed().isEmpty())
        throw CallError("Call invitation could not be sent");
    // A frame the caller's own link could not write is no failure of the call: the waiting record reaches
    // the peer at its next sign-in or return to the window.
    if (!MessageHelp::sendCallMessage(peer, call.toJsonText()))
        DesktopDiagnostics::instance().record(QStringLiteral("call.invite.notWritten"));
    // The ringing time starts after the invitation step, so a slow join or a slow record does not
    // shorten it.
    startRingTimeout(room);
    co_return true;
}

// The shot is bound to this object: resetting m_ringTimer, as connecting and teardown do, cancels
// it.
void VideoChatVM::startRingTimeout(QPointer<MediaRoom> room)
{
    m_ringTimer = std::make_unique<QObject>();
    ui_clock::singleShot(ringTimeout, m_ringTimer.get(),
                         [this, room] { startDetached(ringTimedOut(room), "VideoChatVM.ringTimedOut"); });
    emit changed();
}

QCoro::Task<void> VideoChatVM::ringTimedOut(QPointer<MediaRoom> room)
{
    // The peer may have connected, or the call ended, while the detached task was being started.
    if (!isActiveRoom(room) || !m_isCaller || m_connected)
        co_return;
    // Teardown comes last because the record and the refusal both read m_call, which it clears.
    // Type 1 is also what finishCall() uses for a caller who gives up before connecting.
    auto recording = sendEndMsg(1, QString());
    co_await std::move(recording);
    auto refusing = hangup();
    co_await std::move(refusing);
    auto ending = disposeVideo();
    co_await std::move(ending);
}

// ---- Answering and joining ----

QCoro::Task<void> VideoChatVM::answerCall()
{
    // m_busy also stops a second press while the first answer is pending.
    if (!m_room || !m_call || m_busy || m_idle || m_disposing)
        co_return;
    const QPointer<MediaRoom> room(m_room.get());
    const CallEntity call = *m_call;
    // Stays set into joinChannel(), which clears it after a successful join; on the other ways out
    // the teardown does.
    m_busy = true;
    emit changed();
    // Asks the waiting service whether the call is still on. If it is not, the screen closes with
    // a notice, and neither a record nor a refusal is sent.
    auto answering = CallWaitingService::instance().answer(call);
    const bool on = co_await std::move(answering);
    if (!isActiveRoom(room))
        co_return;
    if (on) {
        auto joining = joinChannel(room, call, false);
        co_await std::move(joining);
        co_return;
    }
    showCallNotice(S::current()->chat_video_hangup_tip());
    auto ending = disposeVideo();
    co_await std::move(ending);
}

// Returns true if the room is joined and the call still runs. A failed join is reported and torn
// down here, so callers have nothing to clean up after false.
QCoro::Task<bool> VideoChatVM::joinChannel(QPointer<MediaRoom> room, CallEntity call, bool isCaller)
{
    if (!isActiveRoom(room))
        co_return false;
    m_busy = true;
    bool stopped = false;
    std::exception_ptr failure;
    try {
        auto steps = joinSteps(room, call, isCaller, &stopped);
        co_await std::move(steps);
    } catch (...) {
        failure = std::current_exception();
    }
    // When the call was ended elsewhere that ending does the cleaning, including m_busy. A failure
    // that arrives with it, say a connect broken off by the teardown, is dropped without a notice.
    if (stopped || !isActiveRoom(room))
        co_return false;
    if (failure) {
        callLog(QStringLiteral("加入通话失败: ") + errorType(failure));
        showCallNotice(S::current()->call_notice_join_failed());
        // A caller sends no refusal here, since its invitation goes out after the join and the
        // peer does not yet know of the call.
        if (!isCaller) {
            // The caller still rings; the refusal frame ends its side.
            auto refusing = hangup();
            co_await std::move(refusing);
        }
        auto ending = disposeVideo();
        co_await std::move(ending);
        co_return false;
    }
    m_busy = false;
    emit changed();
    co_return true;
}

// Works through token, connection, devices and a look for the peer. A call that ended during a
// wait is reported through *stopped; a step that failed throws.
QCoro::Task<void> VideoChatVM::joinSteps(QPointer<MediaRoom> room, CallEntity call, bool isCaller,
                                         bool *stopped)
{
    const AuthedInfo &me = UserInfoVm::instance().currentUser();
    auto asking = ApiLive::getToken(text(call.chanId), me.uid(), me.nickname.value_or(QString()));
    const BaseResponse reply = co_await std::move(asking);
    if (reply.error || !reply.isSuccess())
        throw CallError("Call token request failed");
    const LiveTokenEntity token = LiveTokenEntity::fromJson(reply.data);
    if (token.token.isEmpty())
        throw CallError("Call token is missing");

    // Run after the waits. It sets the caller's flag as a side effect, so joinChannel() can tell
    // an ended call from a completed join.
    const auto goesOn = [&] {
        *stopped = !isActiveRoom(room);
        return !*stopped;
    };
    if (!goesOn())
        co_return;
    // The handlers are in place before the connection is opened, so nothing that happens during
    // the join is missed.
    listenToRoom(room);
    auto connecting = room->connect(Settings::mediaServerEndpoint(), token.token);
    co_await std::move(connecting);
    const bool video = call.mode == kChatVideoMode;
    if (!goesOn())
        co_return;
    // A device that refuses leaves its flag off and the call going: the other one may still work.
    if (video) {
        // The flags may hold a choice made before joining: toggleLocal() flips them while there is
        // no local participant, and the choice takes effect here and below.
        auto camera = applyCamera(room, m_cameraOn);
        co_await std::move(camera);
        if (!goesOn())
            co_return;
    }
    auto microphone = applyMicrophone(room, m_micOn);
    co_await std::move(microphone);
    if (!goesOn())
        co_return;
    // The desktop has one sound output; the loudspeaker switch is for phones.
    if (video && !m_cameraOn) {
        auto announcing = room->publishData(QByteArrayLiteral("closeCamera"), MediaRoom::DataOptions{});
        co_await std::move(announcing);
        if (!goesOn())
            co_return;
    }
    // The disconnected handler keeps quiet during a join, so a room lost meanwhile is caught here
    // and handled as a failed join.
    if (room->state() == MediaRoom::State::disconnected)
        throw CallError("Call disconnected while joining");
    // A callee counts as connected as soon as it has joined. A caller needs to see the peer:
    // either the peer is here already, or participantConnected brings it later.
    bool peerHere = !isCaller;
    for (const MediaRoom::Participant &participant : room->remoteParticipants())
        peerHere = peerHere || isPeer(participant.identity);
    if (peerHere)
        markConnected(room);
}

// ---- The room ----

void VideoChatVM::listenToRoom(QPointer<MediaRoom> room)
{
    // The connections of a room all use this object as their context, so dropping it cuts them in
    // one go; a new one replaces those of an earlier room.
    m_roomListener = std::make_unique<QObject>();
    QObject *listener = m_roomListener.get();
    MediaRoom *source = room.data();
    connect(source, &MediaRoom::participantConnected, listener,
            [this, room](const MediaRoom::Participant &participant) {
                if (isActiveRoom(room) && isPeer(participant.identity))
                    markConnected(room);
            });
    connect(source, &MediaRoom::participantDisconnected, listener,
            [this, room](const MediaRoom::Participant &participant) {
                // While this side's own link comes back the room loses sight of the others and finds them
                // again: that is no departure.
                if (!isActiveRoom(room) || !isPeer(participant.identity) || m_reconnecting)
                    return;
                // A timeout means nobody hung up, so this side writes the record. For other
                // reasons the notice is enough, as the side that ends a call through finishCall()
                // writes the record itself.
                if (participant.disconnectReason == MediaRoom::DisconnectReason::connectionTimeout)
                    startDetached(endAfterPeerLost(), "VideoChatVM.endAfterPeerLost");
                else
                    endFromRoom(S::current()->chat_video_hangup_tip());
            });
    connect(source, &MediaRoom::disconnected, listener, [this, room](MediaRoom::DisconnectReason) {
        // While joining, the join itself sees the lost room and ends the call.
        if (isActiveRoom(room) && (!m_busy || m_connected))
            endFromRoom(S::current()->call_notice_disconnected());
    });
    listenToMediaEvents(room, listener);
}

// The peer's link was gone longer than the media server keeps its place: nobody hung up, and the peer cannot
// write the record, so this side does (it reaches both chats).
QCoro::Task<void> VideoChatVM::endAfterPeerLost()
{
    showCallNotice(S::current()->call_notice_peer_lost());
    if (m_connected) {
        // A record that cannot be sent is logged, so the teardown below still happens.
        try {
            auto recording = sendEndMsg(4, formatDuration(m_duration));
            co_await std::move(recording);
        } catch (...) {
            callLog(QStringLiteral("通话记录发送失败: ") + errorType(std::current_exception()));
        }
    }
    auto ending = disposeVideo();
    co_await std::move(ending);
}

// For endings that come from the room: it shows the notice and tears down, but writes no record
// and sends no refusal.
void VideoChatVM::endFromRoom(const QString &notice)
{
    showCallNotice(notice);
    startDetached(disposeVideo(), "VideoChatVM.disposeVideo");
}

void VideoChatVM::markConnected(QPointer<MediaRoom> room)
{
    // Both the join and participantConnected lead here; the second arrival returns, so the clock
    // is not started again.
    if (!isActiveRoom(room) || m_connected)
        return;
    m_ringTimer.reset();
    // The call no longer waits for anybody, so its waiting record goes.
    fireDelete(roomId());
    // Picks up a peer video that was subscribed before this point, as when the callee finds the
    // caller already sending. The sid is kept so that a later unsubscribe can be matched to this
    // track.
    for (const MediaRoom::Participant &participant : room->remoteParticipants()) {
        if (!isPeer(participant.identity))
            continue;
        for (const MediaRoom::Publication &publication : room->publications(participant.identity)) {
            if (publication.kind != MediaRoom::TrackKind::video || !publication.subscribed)
                continue;
            if (std::shared_ptr<MediaVideoFrames> frames = room->remoteVideo(participant.identity)) {
                m_remoteVideoTrack = std::move(frames);
                m_remoteVideoSid = publication.sid;
            }
        }
    }
    startTimer();
    m_connected = true;
    // Until now the own picture filled the screen; the peer takes the main view and the own
    // picture the small one.
    m_localInMainView = false;
    emit changed();
}

void VideoChatVM::startTimer()
{
    m_durationTimer = std::make_unique<QObject>();
    m_duration = std::chrono::seconds(0);
    QObject *timer = m_durationTimer.get();
    // Re-armed from each tick, bound to the timer object, so dropping the object stops the clock.
    auto tick = std::make_shared<std::function<void()>>();
    *tick = [this, timer, weakTick = std::weak_ptr<std::function<void()>>(tick)] {
        // Counts ticks and not elapsed time: with a durationTick of 10 ms the clock gains a
        // hundred seconds in one real second.
        m_duration += std::chrono::seconds(1);
        emit changed();
        // A listener to changed() may have ended the call or started another clock. The pointer is
        // compared and not followed, so an outdated tick stops without re-arming.
        if (auto next = weakTick.lock(); next && m_durationTimer.get() == timer)
            ui_clock::singleShot(durationTick, timer, [next] { (*next)(); });
    };
    ui_clock::singleShot(durationTick, timer, [tick] { (*tick)(); });
}

// ---- Room events ----

void VideoChatVM::listenToMediaEvents(QPointer<MediaRoom> room, QObject *listener)
{
    MediaRoom *source = room.data();
    connect(source, &MediaRoom::reconnecting, listener, [this, room] {
        if (!isActiveRoom(room))
            return;
        // Besides showing the note, this flag makes participantDisconnected ignore the peer while
        // the link is being restored.
        m_reconnecting = true;
        emit changed();
    });
    connect(source, &MediaRoom::reconnected, listener, [this, room] {
        if (!isActiveRoom(room))
            return;
        m_reconnecting = false;
        emit changed();
    });
    connect(source, &MediaRoom::trackSubscribed, listener,
            [this, room](const QString &identity, const MediaRoom::Publication &publication) {
                // Just the peer's video matters to the screen; audio tracks need no state here.
                if (!isActiveRoom(room) || !isPeer(identity) ||
                    publication.kind != MediaRoom::TrackKind::video)
                    return;
                std::shared_ptr<MediaVideoFrames> frames = room->remoteVideo(identity);
                if (!frames)
                    return;
                m_remoteVideoTrack = std::move(frames);
                m_remoteVideoSid = publication.sid;
                emit changed();
            });
    connect(source, &MediaRoom::trackUnsubscribed, listener,
            [this, room](const QString &identity, const MediaRoom::Publication &publication) {
                // The sid must match: if track B has already replaced A, the late unsubscribe of A
                // leaves B's picture in place.
                if (!isActiveRoom(room) || !isPeer(identity) || !m_remoteVideoTrack ||
                    publication.sid != m_remoteVideoSid)
                    return;
                m_remoteVideoTrack.reset();
                m_remoteVideoSid.clear();
                emit changed();
            });
    connect(source, &MediaRoom::dataReceived, listener, [this, room](const MediaRoom::DataPacket &packet) {
        if (isActiveRoom(room))
            takePeerText(packet);
    });
}

void VideoChatVM::takePeerText(const MediaRoom::DataPacket &packet)
{
    // Anyone can get into a call's room with a token for its channel, and the server speaks in it too:
    // what the screen shows of the peer comes from the peer alone.
    if (!packet.senderIdentity || !isPeer(*packet.senderIdentity)) {
        DesktopDiagnostics::instance().record(QStringLiteral("call.data.dropped"),
                                              packet.senderIdentity ? QStringLiteral("notFromPeer")
                                                                    : QStringLiteral("fromServer"));
        return;
    }
    // Two exact texts are understood. Anything else is ignored and causes no redraw.
    const QString text = QString::fromUtf8(packet.payload);
    if (text == QStringLiteral("openCamera"))
        m_peerCameraOn = true;
    else if (text == QStringLiteral("closeCamera"))
        m_peerCameraOn = false;
    else
        return;
    emit changed();
}

// ---- Media controls ----

QCoro::Task<void> VideoChatVM::setOpenAudio()
{
    auto toggling = toggleLocal(MediaRoom::TrackSource::microphone);
    co_await std::move(toggling);
}

QCoro::Task<void> VideoChatVM::setOpenCamera()
{
    auto toggling = toggleLocal(MediaRoom::TrackSource::camera);
    co_await std::move(toggling);
}

// Each device has its own busy flag, so the microphone can be switched while the camera is still
// being opened. The references point at the members of the chosen device, and the rest of the
// method serves both.
QCoro::Task<void> VideoChatVM::toggleLocal(MediaRoom::TrackSource source)
{
    const bool camera = source == MediaRoom::TrackSource::camera;
    bool &kindBusy = camera ? m_cameraBusy : m_micBusy;
    if (!m_room || m_idle || m_disposing || m_busy || kindBusy)
        co_return;
    const QPointer<MediaRoom> room(m_room.get());
    bool &on = camera ? m_cameraOn : m_micOn;
    const bool target = !on;
    // Before the room is joined there is no device to drive: the press just records the wish,
    // which joinSteps() applies.
    if (!room->localParticipant()) {
        on = target;
        emit changed();
        co_return;
    }
    kindBusy = true;
    emit changed();
    // If the call is over, its teardown has reset the busy flags, and by now they may describe the
    // next call.
    const auto settle = [&] {
        if (!isActiveRoom(room))
            return;
        kindBusy = false;
        emit changed();
    };
    try {
        auto applying = applyLocal(room, source, target);
        co_await std::move(applying);
        if (camera && isActiveRoom(room)) {
            // The state it ended in, not the wish: after a refusal the peer keeps seeing the truth.
            auto telling =
                sendChatMessage(m_cameraOn ? QStringLiteral("openCamera") : QStringLiteral("closeCamera"));
            co_await std::move(telling);
        }
    } catch (...) {
        // Frees the control before the error travels on; otherwise the button would refuse further
        // presses for the rest of the call.
        settle();
        throw;
    }
    settle();
}

QCoro::Task<void> VideoChatVM::applyMicrophone(QPointer<MediaRoom> room, bool enable)
{
    auto applying = applyLocal(room, MediaRoom::TrackSource::microphone, enable);
    co_await std::move(applying);
}

QCoro::Task<void> VideoChatVM::applyCamera(QPointer<MediaRoom> room, bool enable)
{
    auto applying = applyLocal(room, MediaRoom::TrackSource::camera, enable);
    co_await std::move(applying);
}

// Does not pass on a device's failure: it shows a notice and then takes the flags from the room,
// so after a refusal the screen displays what is really being sent.
QCoro::Task<void> VideoChatVM::applyLocal(QPointer<MediaRoom> room, MediaRoom::TrackSource source,
                                          bool enable)
{
    if (!room || !room->localParticipant())
        co_return;
    const bool camera = source == MediaRoom::TrackSource::camera;
    std::exception_ptr failure;
    try {
        // The first switch-on has to publish a track, and publishDesktopTrack() also copes with a
        // call that ends meanwhile. Otherwise the room switches the device directly.
        if (enable && !room->localTrack(source).published) {
            auto publishing = publishDesktopTrack(room, source);
            co_await std::move(publishing);
        } else {
            auto switching = camera ? room->setCameraEnabled(enable) : room->setMicrophoneEnabled(enable);
            co_await std::move(switching);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // After the call has ended there is nobody to notify, and the flags below may belong to
    // another call.
    if (!isActiveRoom(room))
        co_return;
    if (failure) {
        if (camera) {
            callLog(QStringLiteral("本地摄像头操作失败: ") + errorType(failure));
            showCallNotice(enable ? S::current()->call_notice_camera_on_failed()
                                  : S::current()->call_notice_camera_off_failed());
        } else {
            callLog(QStringLiteral("本地麦克风操作失败: ") + errorType(failure));
            showCallNotice(enable ? S::current()->call_notice_mic_on_failed()
                                  : S::current()->call_notice_mic_off_failed());
        }
    }
    // What the room has now, whatever was asked.
    const MediaRoom::LocalTrack track = room->localTrack(source);
    // All three conditions count: a refused publish leaves `published` false, so the flag ends up
    // off although `enable` was true, and a muted track counts as off too.
    const bool live = track.published && track.video == camera && !track.muted;
    if (camera) {
        m_cameraOn = live;
        // The frames are held while the camera is live, so the view drops the last picture as soon
        // as it goes off.
        m_localVideoTrack = live ? room->localVideo() : nullptr;
    } else {
        m_micOn = live;
    }
}

QCoro::Task<void> VideoChatVM::publishDesktopTrack(QPointer<MediaRoom> room, MediaRoom::TrackSource source)
{
    if (!isActiveRoom(room))
        co_return;
    // The room makes the track and publishes it in one step; a publish that fails, also because the room
    // was left meanwhile, frees what it made.
    auto publishing = source == MediaRoom::TrackSource::camera ? room->setCameraEnabled(true)
                                                               : room->setMicrophoneEnabled(true);
    co_await std::move(publishing);
    // Nothing is left to do if the call goes on, or if the room has been deleted and can no longer
    // be called.
    if (isActiveRoom(room) || !room)
        co_return;
    // Published for a call that ended meanwhile: nobody is to hear or see it.
    auto releasing = releaseStep("释放未使用媒体轨", [room, source]() -> QCoro::Task<void> {
        // Checked again because the room may be deleted before the step runs.
        if (room) {
            auto freeing = room->releaseLocalTrack(source);
            co_await std::move(freeing);
        }
    });
    co_await std::move(releasing);
}

QCoro::Task<void> VideoChatVM::setSwitchCamera()
{
    if (!m_room || m_idle || m_disposing || m_busy || m_cameraBusy)
        co_return;
    const QPointer<MediaRoom> room(m_room.get());
    m_cameraBusy = true;
    // With the camera off there is no picture to switch, so the press leaves m_frontCamera as it
    // was.
    if (!m_cameraOn) {
        m_cameraBusy = false;
        emit changed();
        co_return;
    }
    // Flipped before the switch because switchPublishedCamera() reads the flag to choose the
    // device; it goes back if no switch took place.
    const bool before = m_frontCamera;
    m_frontCamera = !before;
    emit changed();
    const auto settle = [&] {
        if (!isActiveRoom(room))
            return;
        m_cameraBusy = false;
        emit changed();
    };
    try {
        auto switching = switchPublishedCamera(room, true);
        const bool switched = co_await std::move(switching);
        if (!switched && isActiveRoom(room))
            m_frontCamera = before;
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

// True means the room accepted another device. A failure is logged and reported here instead of
// being thrown. With showNotice at least two cameras are required, and a lone one yields the
// notice.
QCoro::Task<bool> VideoChatVM::switchPublishedCamera(QPointer<MediaRoom> room, bool showNotice)
{
    std::exception_ptr failure;
    try {
        auto listing = room->videoInputs();
        const QList<MediaRoom::VideoInput> inputs = co_await std::move(listing);
        if (!isActiveRoom(room))
            co_return false;
        if (inputs.isEmpty() || (showNotice && inputs.size() < 2)) {
            if (showNotice)
                showCallNotice(S::current()->call_notice_no_other_camera());
            co_return false;
        }
        const MediaRoom::LocalTrack track = room->localTrack(MediaRoom::TrackSource::camera);
        if (!track.published || !track.video)
            co_return false;
        // The second device stands for the front camera, the first for the other; where the camera in use is
        // already the chosen one (a desktop lists its built-in camera first and starts on it), the press
        // takes the next device, so that every press changes the picture.
        QString deviceId = (m_frontCamera && inputs.size() > 1 ? inputs[1] : inputs[0]).deviceId;
        const QString inUse = room->currentCameraDeviceId();
        if (deviceId == inUse) {
            const auto other =
                std::find_if(inputs.cbegin(), inputs.cend(),
                             [&](const MediaRoom::VideoInput &input) { return input.deviceId != inUse; });
            if (other != inputs.cend())
                deviceId = other->deviceId;
        }
        auto switching = room->switchCamera(deviceId);
        co_await std::move(switching);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    // Reached after an exception alone, since each normal way through the try block returns.
    if (isActiveRoom(room)) {
        callLog(QStringLiteral("切换摄像头失败: ") + errorType(failure));
        if (showNotice)
            showCallNotice(S::current()->call_notice_switch_camera_failed());
    }
    co_return false;
}

QCoro::Task<void> VideoChatVM::setOpenSpeaker()
{
    if (!m_room || m_idle || m_disposing || m_busy)
        co_return;
    // Takes the opposite of the current state; m_speakerOn itself changes in applySpeaker() once
    // the room has accepted it.
    const QPointer<MediaRoom> room(m_room.get());
    auto applying = applySpeaker(room, !m_speakerOn);
    co_await std::move(applying);
    if (isActiveRoom(room))
        emit changed();
}

QCoro::Task<void> VideoChatVM::applySpeaker(QPointer<MediaRoom> room, bool on)
{
    if (!room)
        co_return;
    try {
        // The flag follows the call to the room, so a switch that throws leaves m_speakerOn at its
        // old value.
        room->setSpeakerphone(on);
        if (isActiveRoom(room))
            m_speakerOn = on;
    } catch (...) {
        if (isActiveRoom(room)) {
            callLog(QStringLiteral("扬声器操作失败: ") + errorType(std::current_exception()));
            showCallNotice(S::current()->call_notice_speaker_failed());
        }
    }
    co_return;
}

// Sends over the room's data channel, not into the chat. Without a local participant nothing goes
// out, and failures are logged and swallowed, so a lost camera notice does not disturb the call.
QCoro::Task<void> VideoChatVM::sendChatMessage(QString text)
{
    MediaRoom *room = m_room.get();
    if (!room || !room->localParticipant())
        co_return;
    MediaRoom::DataOptions options;
    // Delivery is not guaranteed with this setting, so the peer may miss a message.
    options.reliable = false;
    try {
        auto sending = room->publishData(text.toUtf8(), options);
        co_await std::move(sending);
    } catch (const MediaRoomError &error) {
        callLog(QStringLiteral("发送消息失败: ") + error.typeName() + QStringLiteral(": ") + error.message());
    } catch (const std::exception &error) {
        callLog(QStringLiteral("发送消息失败: ") + QString::fromUtf8(error.what()));
    }
}

// ---- Ending ----

QCoro::Task<void> VideoChatVM::finishCall()
{
    if (!m_call)
        co_return;
    // Fixed before the first wait, because the call may connect or end while the record is being
    // sent. Type 4 marks a call that was connected, 1 a caller who gave up and 2 a callee who
    // refused: hanging up after 65 seconds sends type 4 with "01:05".
    const bool wasConnected = m_connected;
    const std::int64_t type = wasConnected ? 4 : (m_isCaller ? 1 : 2);
    const QString time = wasConnected ? formatDuration(m_duration) : QString();
    std::exception_ptr failure;
    try {
        auto recording = sendEndMsg(type, time);
        co_await std::move(recording);
        // A connected peer notices the departure in the room; one that is still ringing, or still
        // waiting for an answer, needs the refusal.
        if (!wasConnected) {
            auto refusing = hangup();
            co_await std::move(refusing);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // The teardown runs even if the record could not be sent, and the error is passed on after it.
    auto ending = disposeVideo();
    co_await std::move(ending);
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> VideoChatVM::sendEndMsg(std::int64_t type, QString time)
{
    if (!m_call)
        co_return;
    // Written into the call's own record, which then goes out whole as JSON: the chat entry is the
    // call entity with its outcome filled in.
    m_call->type = type;
    m_call->time = time;
    const QString peer = text(m_isCaller ? m_call->toUserId : m_call->fromUserId);
    const QString name = text(m_isCaller ? m_call->toUserName : m_call->fromUserName);
    if (peer.isEmpty())
        co_return;
    auto sending = MessageHelp::sendMessage(peer, name, m_call->toJsonText(), kCallRecordType);
    co_await std::move(sending);
}

// Tells the peer and nothing more; the room stays open until disposeVideo(). A refusal that was
// not written is thrown so that it shares the log line with real exceptions, and neither leaves
// this method.
QCoro::Task<void> VideoChatVM::hangup()
{
    try {
        if (!MessageHelp::sendRefuseCallMessage(peerId()))
            throw CallError("Call refusal not written");
    } catch (...) {
        callLog(QStringLiteral("通知对方挂断失败: ") + errorType(std::current_exception()));
    }
    co_return;
}

// The single way into teardown, whatever the state. With no call it completes at once, during a
// teardown it waits for the one under way, and otherwise it starts one.
QCoro::Task<void> VideoChatVM::disposeVideo()
{
    SharedOutcome<void> teardown;
    if (m_idle) {
        teardown.complete();
    } else if (m_disposing) {
        // The outcome is stored after start() returns. A request made while the first part of
        // disposeCall() is still running finds none and completes at once instead of waiting for
        // itself.
        if (m_disposeFuture)
            teardown = *m_disposeFuture;
        else
            teardown.complete();
    } else {
        // Set before the teardown starts, so isActiveRoom() fails from here on and pending steps
        // give up.
        m_disposing = true;
        teardown = SharedOutcome<void>::start(disposeCall());
        m_disposeFuture = teardown;
    }
    co_await teardown;
}

QCoro::Task<void> VideoChatVM::disposeCall()
{
    // Moving room and listener into this frame takes them out of reach of the other methods, while
    // the frame keeps them alive through the waits.
    std::unique_ptr<MediaRoom> room = std::move(m_room);
    std::unique_ptr<QObject> listener = std::move(m_roomListener);
    // Read now, because videoDispose() clears the call further down.
    const QString chanId = roomId();
    const QPointer<QWidget> route = m_callRoute;
    // Cleared early so that the page, once removed below, no longer counts as the call's route in
    // leave().
    m_callRoute = nullptr;
    m_ringTimer.reset();
    m_durationTimer.reset();
    m_localVideoTrack.reset();
    m_remoteVideoTrack.reset();
    m_remoteVideoSid.clear();
    fireDelete(chanId);

    // Each step runs inside releaseStep(), so one that fails is logged and the next still gets its
    // turn.
    auto closing = releaseStep("关闭通话浮窗", [this]() -> QCoro::Task<void> {
        closeFloatingWindow();
        co_return;
    });
    co_await std::move(closing);
    // The handlers go before the disconnect; otherwise closing the own link would look like a lost
    // connection.
    if (listener) {
        auto leaving = releaseStep("退出通话事件", [&listener]() -> QCoro::Task<void> {
            listener.reset();
            co_return;
        });
        co_await std::move(leaving);
    }
    // A room that was not joined, such as that of an unanswered call, has no link to close and is
    // just freed.
    if (room &&
        (room->state() == MediaRoom::State::connected || room->state() == MediaRoom::State::reconnecting)) {
        auto disconnecting = releaseStep("断开通话", [&room] { return room->disconnect(); });
        co_await std::move(disconnecting);
    }
    if (room) {
        auto releasing = releaseStep("释放通话", [&room]() -> QCoro::Task<void> {
            room.reset();
            co_return;
        });
        co_await std::move(releasing);
    }

    // The whole state is back to rest before changed() goes out, so a view redrawn by it finds no
    // call and hides its content.
    videoDispose();
    m_idle = true;
    m_disposing = false;
    m_busy = false;
    m_callInProgress = false;
    emit changed();

    // The page goes last: its leave() then sees that no call is running and starts no second
    // teardown. The pointer is null if the page was deleted during the waits. A page covered by
    // others is taken out from beneath them.
    if (route) {
        if (Navigator *navigator = Navigator::maybeOf(route)) {
            if (navigator->topPage() == route)
                navigator->pop();
            else
                navigator->removeRoute(route);
        }
    }
    // Reaches screens that were not attached as the route; they take themselves away.
    emit callDisposed();
}

// Restores the defaults each call starts from: devices on, the peer's camera presumed on, bars
// shown and the own picture in the main view until the peer connects. The idle, busy and disposing
// flags are left to the caller.
void VideoChatVM::videoDispose()
{
    m_connected = false;
    m_reconnecting = false;
    m_isCaller = false;
    m_minimized = false;
    m_speakerOn = false;
    m_cameraBusy = false;
    m_micBusy = false;
    m_call.reset();
    m_controlsVisible = true;
    m_frontCamera = true;
    m_cameraOn = true;
    m_micOn = true;
    m_peerCameraOn = true;
    m_localInMainView = true;
    m_duration = std::chrono::seconds(0);
}

// ---- Routes ----

void VideoChatVM::attachRoute(QWidget *page)
{
    // With no live call there is nothing to attach to, so the page of a call that has already
    // ended is not remembered.
    if (m_idle || m_disposing)
        return;
    m_callRoute = page;
}

void VideoChatVM::detachRoute(QWidget *page)
{
    // A page that is not the current route changes nothing, so an old screen that closes late
    // cannot end a call shown by a newer one.
    if (!page || page != m_callRoute.data())
        return;
    // Cleared before the teardown, which would otherwise try to remove a page that is already
    // leaving.
    m_callRoute = nullptr;
    if (!m_minimized)
        startDetached(disposeVideo(), "VideoChatVM.disposeVideo");
}

// ---- Minimised call ----

void VideoChatVM::minimize()
{
    // Declining leaves m_minimized as it was; the screen reads the flag afterwards to learn
    // whether it may leave.
    if (m_idle || m_disposing || m_minimized)
        return;
    // Tries the toast's overlay host, then the nearest overlay host among the context's ancestors,
    // then the context's top-level window.
    QWidget *layer = IMToast::overlayHost();
    for (QWidget *w = m_context; w && !layer; w = w->parentWidget())
        layer = qobject_cast<OverlayHost *>(w);
    if (!layer && m_context)
        layer = m_context->window();
    // Without a window to float over there would be no way back to the call.
    if (!layer)
        return;
    m_minimized = true;
    const bool voice = m_call && m_call->mode == 1;
    auto *window =
        new FloatingRoomWindow(voice ? QStringLiteral(":/assets/images/chat/icon_video_chat_float_voice.svg")
                                     : QStringLiteral(":/assets/images/chat/icon_video_chat_float_video.svg"),
                               S::current()->contact_info_operate_add_video_tip(), layer);
    window->setOffset(m_floatOffset);
    connect(window, &FloatingRoomWindow::clicked, this, &VideoChatVM::restore);
    connect(window, &FloatingRoomWindow::moved, this, &VideoChatVM::setFloatOffset);
    m_floatingEntry = window;
    emit changed();
}

void VideoChatVM::restore()
{
    if (m_idle || m_disposing || !m_minimized)
        return;
    // Cleared before the screen is created, because its first refresh() would give up the wake
    // lock if the call still counted as minimised.
    m_minimized = false;
    closeFloatingWindow();
    // No record is passed, so the running call continues, and init() ignores the role given here.
    VideoChatView::showInCallHost(new VideoChatView(std::nullopt, false));
    emit changed();
}

FloatingRoomWindow *VideoChatVM::floatingWindow() const
{
    return m_floatingEntry.data();
}

void VideoChatVM::closeFloatingWindow()
{
    FloatingRoomWindow *window = m_floatingEntry.data();
    // Forgotten before it is closed, so a repeated call finds no window and returns.
    m_floatingEntry = nullptr;
    if (!window)
        return;
    // A click on the window restores: it is deleted once its own event is over.
    window->hide();
    window->deleteLater();
}

void VideoChatVM::swapVideoViews()
{
    if (m_idle || m_disposing)
        return;
    // The view exchanges the two sources and leaves its widgets where they are.
    m_localInMainView = !m_localInMainView;
    emit changed();
}

void VideoChatVM::toggleControls()
{
    if (m_idle || m_disposing)
        return;
    // The choice lasts for this call; videoDispose() shows the bars again for the next one.
    m_controlsVisible = !m_controlsVisible;
    emit changed();
}
