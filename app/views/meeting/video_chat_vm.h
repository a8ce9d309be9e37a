#pragma once

#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>

#include "app/utils/shared_outcome.h"
#include "app/views/meeting/call_entity.h"
#include "app/views/meeting/room_presence.h"
#include "engine/services/media_room.h"

class FloatingRoomWindow;
class MediaVideoFrames;
class QWidget;

// The one-to-one call (process-wide, UI thread only): at most one call at a time, from the invitation to
// its end in the call's media room. It owns the room, rings for at most ringTimeout, counts the length of
// an established call, sends the call record of the side that ends it and releases everything in one
// shared teardown, whatever order the events come in.
//
// Every step that goes on after a wait first checks that its room is still the call's room and that the
// call is neither ending nor over; otherwise it stops without touching anything, so a late reply of an
// ended call never reaches the next one.
class VideoChatVM : public QObject {
    Q_OBJECT
public:
    // The caller's ring time-out and the tick of the call clock; both run on ui_clock.
    static inline std::chrono::milliseconds ringTimeout{60000};
    static inline std::chrono::milliseconds durationTick{1000};

    static VideoChatVM &instance();

    // The options every call's room is made with.
    static MediaRoom::RoomOptions callRoomOptions();
    // "mm:ss", or "hh:mm:ss" from the first hour on (hours unbounded).
    static QString formatDuration(std::chrono::seconds duration);
    // Why calls cannot run here, for the user; empty when the media service can run them.
    static QString mediaUnavailableReason();

    // True from before a call's screen opens until its teardown is over: no other call rings meanwhile.
    bool callInProgress() const { return m_callInProgress; }
    // True while a meeting room or a video live room is open (any RoomPresence is held).
    bool roomInProgress() const { return RoomPresence::held(); }
    void setCallInProgress(bool active);

    // The call screen starts its call: `call` none (the screen reopened) keeps the running call. A record
    // without caller, callee or channel ends right after the current event with a notice.
    void init(QWidget *context, std::optional<CallEntity> call, bool isCaller);
    // The callee takes the call.
    QCoro::Task<void> answerCall();
    // The user ends the call (hang-up, cancel, refuse): the record of how it ended, the refusal frame while
    // it was not connected, then the teardown (also after a failure, which is passed on).
    QCoro::Task<void> finishCall();
    // The call record (chat message type 13) to the peer, with this end type and time text.
    QCoro::Task<void> sendEndMsg(std::int64_t type, QString time);
    // The refusal frame to the peer; a failure is only logged.
    QCoro::Task<void> hangup();
    // Ends and releases the current call. While a teardown runs every caller waits for that one; without a
    // call it completes at once.
    QCoro::Task<void> disposeVideo();

    // ---- Media controls ----
    // Each runs only during a call that is not joining, one toggle of a kind at a time, and leaves its flag
    // showing what the room really has, also when the device refused. Before the room is joined a toggle
    // only changes what joining will apply.
    QCoro::Task<void> setOpenAudio();
    // Also tells the peer whether the camera is on now.
    QCoro::Task<void> setOpenCamera();
    // Moves the published camera to the other device in place; with the camera off nothing happens.
    QCoro::Task<void> setSwitchCamera();
    // The loudspeaker of a phone: the desktop has one output, so nothing shows or calls it here.
    QCoro::Task<void> setOpenSpeaker();
    static constexpr bool showSpeakerControl() { return false; }
    // A short text to the peer over the room (lossy); a failure is only logged.
    QCoro::Task<void> sendChatMessage(QString text);

    // The page that shows the call; kept only while a call runs. A page that goes (other than by
    // minimising) ends the call without a record or a refusal frame.
    void attachRoute(QWidget *page);
    void detachRoute(QWidget *page);
    QWidget *callRoute() const { return m_callRoute.data(); }

    // The screen gives way to the floating window (on the root overlay, else on the window the screen lies
    // in) and the call goes on: only while a call runs and is not minimised. The screen then leaves.
    void minimize();
    // The floating window gives way to a new call screen (the call host's, else the root navigator's): only
    // while a call runs and is minimised.
    void restore();
    // The floating window while the call is minimised.
    FloatingRoomWindow *floatingWindow() const;
    // The screen's taps on a video call: the small view swaps the two videos, elsewhere shows or hides the
    // bars.
    void swapVideoViews();
    void toggleControls();

    // The record of the running call; none without one.
    const std::optional<CallEntity> &call() const { return m_call; }
    bool isCaller() const { return m_isCaller; }
    // The other party's user id; empty when there is no call or no known peer.
    QString peerId() const;
    // The call's room (its channel id); empty when there is none.
    QString roomId() const;

    MediaRoom *room() const { return m_room.get(); }
    QWidget *context() const { return m_context.data(); }
    bool connected() const { return m_connected; }
    bool reconnecting() const { return m_reconnecting; }
    bool controlsVisible() const { return m_controlsVisible; }
    bool frontCamera() const { return m_frontCamera; }
    bool cameraOn() const { return m_cameraOn; }
    bool micOn() const { return m_micOn; }
    bool speakerOn() const { return m_speakerOn; }
    bool peerCameraOn() const { return m_peerCameraOn; }
    bool localInMainView() const { return m_localInMainView; }
    bool minimized() const { return m_minimized; }
    bool idle() const { return m_idle; }
    bool disposing() const { return m_disposing; }
    bool busy() const { return m_busy; }
    bool cameraBusy() const { return m_cameraBusy; }
    bool micBusy() const { return m_micBusy; }
    std::chrono::seconds duration() const { return m_duration; }
    QPointF floatOffset() const { return m_floatOffset; }
    void setFloatOffset(QPointF offset);
    const std::shared_ptr<MediaVideoFrames> &remoteVideoTrack() const { return m_remoteVideoTrack; }
    const std::shared_ptr<MediaVideoFrames> &localVideoTrack() const { return m_localVideoTrack; }
    bool ringing() const { return m_ringTimer != nullptr; }

signals:
    void changed();
    // A teardown is over (the state is back to idle).
    void callDisposed();
    // A notice was shown to the user.
    void noticeShown(const QString &text);

private:
    VideoChatVM() = default;

    bool isActiveRoom(const MediaRoom *room) const;
    QCoro::Task<void> startOutgoingCall(QPointer<MediaRoom> room, CallEntity call);
    QCoro::Task<bool> sendInvite(QPointer<MediaRoom> room, CallEntity call);
    void startRingTimeout(QPointer<MediaRoom> room);
    QCoro::Task<void> ringTimedOut(QPointer<MediaRoom> room);
    QCoro::Task<bool> joinChannel(QPointer<MediaRoom> room, CallEntity call, bool isCaller);
    QCoro::Task<void> joinSteps(QPointer<MediaRoom> room, CallEntity call, bool isCaller, bool *stopped);
    void listenToRoom(QPointer<MediaRoom> room);
    void closeFloatingWindow();
    // The room's link, the peer's video and the peer's camera texts; only the peer's identity counts.
    void listenToMediaEvents(QPointer<MediaRoom> room, QObject *listener);
    void takePeerText(const MediaRoom::DataPacket &packet);
    QCoro::Task<void> toggleLocal(MediaRoom::TrackSource source);
    QCoro::Task<void> applyMicrophone(QPointer<MediaRoom> room, bool enable);
    QCoro::Task<void> applyCamera(QPointer<MediaRoom> room, bool enable);
    QCoro::Task<void> applyLocal(QPointer<MediaRoom> room, MediaRoom::TrackSource source, bool enable);
    QCoro::Task<void> applySpeaker(QPointer<MediaRoom> room, bool on);
    QCoro::Task<void> publishDesktopTrack(QPointer<MediaRoom> room, MediaRoom::TrackSource source);
    QCoro::Task<bool> switchPublishedCamera(QPointer<MediaRoom> room, bool showNotice);
    bool isPeer(const QString &identity) const;
    void markConnected(QPointer<MediaRoom> room);
    void startTimer();
    void endFromRoom(const QString &notice);
    QCoro::Task<void> endAfterPeerLost();
    QCoro::Task<void> disposeCall();
    void videoDispose();
    void showCallNotice(const QString &text);
    void resetForTests();

    bool m_callInProgress = false;

    QPointer<QWidget> m_context;
    std::unique_ptr<MediaRoom> m_room;
    std::unique_ptr<QObject> m_roomListener;
    std::shared_ptr<MediaVideoFrames> m_localVideoTrack;
    std::shared_ptr<MediaVideoFrames> m_remoteVideoTrack;
    // The publication m_remoteVideoTrack shows, so only its unsubscription takes it away.
    QString m_remoteVideoSid;
    QPointF m_floatOffset;
    bool m_connected = false;
    bool m_reconnecting = false;
    bool m_controlsVisible = true;
    bool m_isCaller = false;
    std::optional<CallEntity> m_call;
    bool m_frontCamera = true;
    bool m_cameraOn = true;
    bool m_micOn = true;
    bool m_speakerOn = false;
    bool m_peerCameraOn = true;
    bool m_localInMainView = true;
    bool m_minimized = false;
    std::chrono::seconds m_duration{0};
    // Each timer's callbacks are bound to its object: dropping the object cancels the timer.
    std::unique_ptr<QObject> m_durationTimer;
    std::unique_ptr<QObject> m_ringTimer;
    bool m_disposing = false;
    bool m_idle = true;
    QPointer<QWidget> m_callRoute;
    QPointer<FloatingRoomWindow> m_floatingEntry;
    bool m_busy = false;
    bool m_cameraBusy = false;
    bool m_micBusy = false;
    std::optional<SharedOutcome<void>> m_disposeFuture;
    // Counts the records init took, so a deferred check knows whether its record is still the call's.
    quint64 m_callSerial = 0;
};
