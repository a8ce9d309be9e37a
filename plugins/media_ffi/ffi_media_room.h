#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <QElapsedTimer>
#include <QHash>
#include <QImage>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/services/media_audio.h"
#include "engine/services/media_room.h"
#include "engine/services/media_video_frames.h"

class FfiAnswerWait;
class FfiAudioProcessing;
class FfiClient;

namespace livekit::proto {
class FfiEvent;
class FfiRequest;
class FfiResponse;
class RoomEvent;
class OwnedParticipant;
class OwnedTrackPublication;
class TrackPublishOptions;
} // namespace livekit::proto

// A media room on the media client's binary (FfiClient): joining and leaving, the other participants, their
// publications and subscriptions, data received and sent, speakers, the link's state, this client's
// microphone (a native audio source fed with 10 ms frames from an AudioInput, through the client's echo
// canceller with the played mix as its echo, gain control, high-pass filter and noise suppression) and camera
// (a native video source fed with the CameraInput's pictures), the others' sound (each subscribed audio track
// read as a stream, mixed into the AudioOutput) and pictures (each subscribed video track read as RGBA
// pictures). Switching cameras changes only the device that feeds the camera's source: the track stays
// published.
class FfiMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    // The devices a room opens when it first needs them; a missing one means no such device. The camera is
    // opened by its id (`cameras` lists them, the one to open first first; an empty id is the only camera
    // there is when nothing is listed).
    struct Devices {
        std::function<std::unique_ptr<AudioInput>()> microphone;
        std::function<std::unique_ptr<CameraInput>(const QString &deviceId)> camera;
        std::function<std::unique_ptr<AudioOutput>()> speaker;
        std::function<QList<VideoInput>()> cameras;
    };

    FfiMediaRoom(FfiClient *client, RoomOptions options, Devices devices = {});
    ~FfiMediaRoom() override;

    // The most of this client's sound that waits here for the media client to take it: anything older is
    // dropped, so a long stall on the way costs a cut, never a delay that stays. It is larger than the stalls
    // of a busy machine (its event loop came up to 60-90 ms late): what waited goes on, a frame per answer,
    // as soon as the client answers, and the receiver's jitter buffer takes the burst. The native source
    // keeps no queue (its queue's own thread read it after the source was dropped at the end of a call: heap
    // corruption), and such a source takes 10 ms frames only: it refuses a request of more
    // ("direct capture requires 10ms frames"), so every request carries one frame.
    static constexpr int kCaptureBacklogMs = 100;

    // What the others' jitter buffers did (for statistics and tests).
    const RemoteAudioMixer::Counts &playbackCounts() const { return m_mixer.counts(); }
    // Frames of this client's sound dropped before the media client took them.
    qint64 captureFramesDropped() const { return m_captureDropped; }
    // Frames (10 ms) of this client's sound the media client took.
    qint64 captureFramesSent() const { return m_captureSent; }
    // How much of this client's sound waits for the media client now, in samples.
    qsizetype captureBacklog() const { return qsizetype(m_capturePending.size()); }
    // How much of `identity`'s sound waits to be played now, in samples.
    qsizetype playbackQueued(const QString &identity) const { return m_mixer.queuedOf(identity); }
    // Frames (10 ms) of the others' sound the media client handed over, all participants together.
    qint64 remoteFramesReceived() const { return m_remoteSamples / 480; }
    // The most that waits here (kCaptureBacklogMs unless set; tests that compare every frame sent set more).
    void setCaptureBacklogMs(int ms) { m_captureBacklogMs = ms; }

    State state() const override { return m_state; }
    QCoro::Task<void> connect(QString url, QString token) override;
    QCoro::Task<void> disconnect() override;
    std::optional<Participant> localParticipant() const override { return m_local; }
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<void> setCameraEnabled(bool enabled) override;
    LocalTrack localTrack(TrackSource source) const override;
    QCoro::Task<void> releaseLocalTrack(TrackSource source) override;
    std::shared_ptr<MediaVideoFrames> localVideo() const override { return m_camera.frames; }
    QCoro::Task<QList<VideoInput>> videoInputs() override;
    QCoro::Task<void> switchCamera(QString deviceId) override;
    QString currentCameraDeviceId() const override { return m_cameraDeviceId; }
    QCoro::Task<void> publishData(QByteArray payload, DataOptions options) override;
    QList<Participant> remoteParticipants() const override;
    QList<Publication> publications(const QString &identity) const override;
    void setSubscribed(const QString &identity, const QString &trackSid, bool subscribed) override;
    void setAudioPlayback(const QString &identity, bool on) override { m_mixer.setPlayback(identity, on); }
    std::shared_ptr<MediaVideoFrames> remoteVideo(const QString &identity) const override;

    // The error type of a failed join, from the binary's message.
    static QString errorTypeOf(const QString &message);

private:
    // A track of this client: its source, the track and its publication in the client.
    struct LocalHandles {
        quint64 sourceHandle = 0;
        quint64 trackHandle = 0;
        quint64 publicationHandle = 0;
        QString sid;
        bool muted = false;
    };
    struct LocalAudio : LocalHandles {
        std::unique_ptr<AudioInput> input;
        // The client's audio processing the microphone's frames go through; shared with the frame handler.
        std::shared_ptr<FfiAudioProcessing> processing;
    };
    struct LocalVideo : LocalHandles {
        std::unique_ptr<CameraInput> input;
        std::shared_ptr<MediaVideoFrames> frames;
        QMetaObject::Connection connection;
    };
    struct PublishedTrack {
        quint64 handle = 0;
        QString sid;
    };
    struct RemoteStream {
        quint64 streamHandle = 0;
        quint64 trackHandle = 0;
        QString identity;
        QString trackSid;
        std::shared_ptr<MediaVideoFrames> frames; // video streams only
    };
    struct RemotePublication {
        quint64 handle = 0;
        Publication publication;
    };
    struct Remote {
        quint64 handle = 0;
        Participant participant;
        QList<RemotePublication> publications;
    };

    QCoro::Task<void> publishMicrophone();
    QCoro::Task<void> publishCamera();
    QList<VideoInput> listedCameras() const;
    // Publishes a track made from a source; on failure calls `giveUp` and throws "publish".
    QCoro::Task<PublishedTrack>
    publishTrack(quint64 trackHandle, std::function<void(livekit::proto::TrackPublishOptions &)> fillOptions,
                 std::function<void()> giveUp);
    using HandleReader = quint64 (*)(const livekit::proto::FfiResponse &response);
    // Sends `request` and owns the handle `handleOf` reads from the answer; 0 when the client made nothing.
    quint64 ownedHandle(const livekit::proto::FfiRequest &request, HandleReader handleOf);
    // Makes a source and a track on it (the track request gets the source's handle from `setSource`); throws
    // "device", holding nothing, when the client makes either not.
    void makeSourceAndTrack(LocalHandles &local, const livekit::proto::FfiRequest &sourceRequest,
                            HandleReader sourceOf, livekit::proto::FfiRequest trackRequest,
                            void (*setSource)(livekit::proto::FfiRequest &request, quint64 source),
                            HandleReader trackOf);
    void dropLocal(const LocalHandles &local);
    void muteLocal(LocalHandles &local, bool enabled, const Publication &changed);
    // Throws unless the room is joined and the client usable.
    void requireJoined() const;
    void captureVideo(quint64 sourceHandle, const QImage &picture);
    // Waits for the answer to the publish `asyncId`: empty when it succeeded, else why not.
    QCoro::Task<QString> awaitPublish(quint64 asyncId);
    void captureAudio(quint64 sourceHandle, FfiAudioProcessing *processing, const MediaAudioFormat &format,
                      std::span<const qint16> frame);
    // Hands what waits to the native source in one request, unless one is under way.
    void sendCaptured();
    // The native source has taken (or refused) the frame of `asyncId`: its samples may go.
    void settleCapture(quint64 asyncId, bool failed);
    void stopCapture();
    void readRemoteAudio(const QString &identity, quint64 trackHandle, const QString &trackSid);
    void readRemoteVideo(const QString &identity, quint64 trackHandle, const QString &trackSid);
    void dropStream(const RemoteStream &stream);
    // The stream's place in m_streams; -1 when it is not this room's.
    qsizetype streamIndex(quint64 streamHandle) const;
    // The next 10 ms of the others' mix, as the loudspeaker asks for it.
    void playInto(std::span<qint16> frame);
    void onEvent(const livekit::proto::FfiEvent &event);
    void onRoomEvent(const livekit::proto::RoomEvent &event);
    void addRemote(const livekit::proto::OwnedParticipant &owned);
    void addPublication(Remote &remote, const livekit::proto::OwnedTrackPublication &owned);
    Remote *remote(const QString &identity);
    RemotePublication *publication(const QString &identity, const QString &sid);
    void setState(State state);
    // Gives the join under way its answer (empty: joined).
    void answerConnect(const QString &failure);
    // Drops every handle this room owns and forgets the room's people.
    void release();
    // Leaves at once without waiting for an answer and without a signal; what waits is left waiting. The
    // way out of the destructor, and of every room when the client closes.
    void leaveNow();
    void stopListening();

    FfiClient *m_client;
    RoomOptions m_options;
    int m_listener = 0;
    State m_state = State::disconnected;
    quint64 m_connectAsyncId = 0;
    quint64 m_disconnectAsyncId = 0;
    // What the join, the leave and each publish under way wait on; they live in the waiting coroutines.
    FfiAnswerWait *m_connectWait = nullptr;
    FfiAnswerWait *m_disconnectWait = nullptr;
    QSet<quint64> m_abandonedConnects;
    QHash<quint64, FfiAnswerWait *> m_pendingPublishes;
    QHash<quint64, PublishedTrack> m_publishedTracks;
    Devices m_devices;
    LocalAudio m_microphone;
    LocalVideo m_camera;
    // The device of the published camera; empty while none is.
    QString m_cameraDeviceId;
    QElapsedTimer m_videoClock;
    RemoteAudioMixer m_mixer{MediaAudioFormat{48000, 1}};
    QList<RemoteStream> m_streams;
    std::unique_ptr<AudioOutput> m_speaker;
    std::map<quint64, std::vector<qint16>> m_capturedFrames;
    // This client's sound on its way to the native source: one request at a time (in order), what came
    // meanwhile waits here.
    quint64 m_captureSource = 0;
    MediaAudioFormat m_captureFormat{48000, 1};
    quint64 m_captureInFlight = 0;
    std::vector<qint16> m_capturePending;
    qint64 m_captureDropped = 0;
    qint64 m_captureSent = 0;
    qint64 m_remoteSamples = 0;
    int m_captureBacklogMs = kCaptureBacklogMs;
    quint64 m_roomHandle = 0;
    quint64 m_localHandle = 0;
    std::optional<Participant> m_local;
    QList<Remote> m_remotes;
};
