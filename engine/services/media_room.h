#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include <qcoro/qcorotask.h>

#include "engine/engine_export.h"

class MediaVideoFrames;

// A failed room operation. Callers branch on `typeName` (one of media_room_errors) and may show or log
// `message`, which never holds the access token.
class ENGINE_EXPORT MediaRoomError : public std::runtime_error {
public:
    MediaRoomError(QString typeName, QString message);

    const QString &typeName() const { return m_typeName; }
    const QString &message() const { return m_message; }

private:
    QString m_typeName;
    QString m_message;
};

namespace media_room_errors {
// connect: the server could not be reached (refused, reset, no route, TLS).
inline constexpr char kTransport[] = "transport";
// connect: the server refused the token.
inline constexpr char kUnauthorized[] = "unauthorized";
// connect: no answer within the room's connect time-out.
inline constexpr char kTimeout[] = "timeout";
// connect: the server answered but the join did not complete (a bad answer, the room is full ...).
inline constexpr char kSignal[] = "signal";
// This build or machine has no media backend.
inline constexpr char kUnavailable[] = "unavailable";
// A local operation before connect or after disconnect.
inline constexpr char kNotConnected[] = "notConnected";
// No microphone or camera, or it could not be opened.
inline constexpr char kDevice[] = "device";
// The server did not accept a track or a data packet.
inline constexpr char kPublish[] = "publish";
} // namespace media_room_errors

// One media room: a call, a meeting or a visit to a live room, from connect to disconnect. Made by
// MediaRoomService::createRoom; lives on the UI thread.
//
// Signals arrive on the UI thread in the order their causes happened, never from inside the call that caused
// them (a slot may call back into the room), and none once disconnect() has returned.
class ENGINE_EXPORT MediaRoom : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultDisconnectWaitMs = 3000;

    enum class State { disconnected, connecting, connected, reconnecting };
    Q_ENUM(State)
    enum class DisconnectReason {
        unknown,
        clientInitiated,
        duplicateIdentity,
        serverShutdown,
        participantRemoved,
        roomDeleted,
        stateMismatch,
        joinFailure,
        migration,
        signalClosed,
        roomClosed,
        userUnavailable,
        userRejected,
        connectionTimeout,
        mediaFailure,
    };
    Q_ENUM(DisconnectReason)
    enum class TrackKind { audio, video };
    Q_ENUM(TrackKind)
    enum class TrackSource { unknown, camera, microphone, screenShare, screenShareAudio };
    Q_ENUM(TrackSource)

    struct AudioCaptureOptions {
        bool echoCancellation = true;
        bool noiseSuppression = true;
        bool voiceIsolation = false;
        bool autoGainControl = true;
        bool highPassFilter = false;
        bool typingNoiseDetection = false;
    };
    struct AudioPublishOptions {
        bool dtx = true;
        bool red = true;
        int maxBitrate = 0; // bit/s; 0 leaves it to the media stack
    };
    struct CameraCaptureOptions {
        bool frontCamera = true;
        int width = 1280;
        int height = 720;
        int maxFrameRate = 30;
    };
    struct VideoPublishOptions {
        QString codec = QStringLiteral("vp8");
        bool simulcast = true;
        QString backupCodec; // none when empty
        bool backupSimulcast = true;
        int maxFrameRate = 0; // 0: the capture rate
        int maxBitrate = 0;   // bit/s; 0 leaves it to the media stack
    };
    struct RoomOptions {
        AudioCaptureOptions audioCapture;
        AudioPublishOptions audioPublish;
        CameraCaptureOptions cameraCapture;
        VideoPublishOptions videoPublish;
        bool speakerOutput = false; // route playback to the loudspeaker (phones); the desktop has one output
        bool adaptiveStream = false;
        bool dynacast = false;
        bool autoSubscribe = true;
        int connectTimeoutMs = defaultConnectTimeoutMs;
        // How long a join may take before it fails as a time-out, for every room made afterwards (a test
        // driver on a busy machine gives the media server longer).
        static inline int defaultConnectTimeoutMs = 10000;
    };

    struct Participant {
        QString identity;
        QString name;
        QString sid;
        // Why it left, as the server says (participantDisconnected only): connectionTimeout when its link
        // was lost for longer than the server keeps a place.
        DisconnectReason disconnectReason = DisconnectReason::unknown;
        bool operator==(const Participant &) const = default;
    };
    struct Publication {
        QString sid;
        TrackKind kind = TrackKind::audio;
        TrackSource source = TrackSource::unknown;
        bool subscribed = false;
        bool muted = false;
        bool operator==(const Publication &) const = default;
    };
    struct LocalTrack {
        bool published = false;
        bool muted = false;
        bool video = false;
        bool operator==(const LocalTrack &) const = default;
    };
    struct VideoInput {
        QString deviceId;
        QString label;
        bool operator==(const VideoInput &) const = default;
    };
    struct Speaker {
        QString identity;
        double level = -1; // 0 to 1; -1 when the server gave none
        bool operator==(const Speaker &) const = default;
    };
    struct AudioSenderStats {
        qint64 bytesSent = 0;
        qint64 packetsSent = 0;
        qint64 packetsLost = 0;
        double roundTripTimeMs = 0;
        double jitterMs = 0;
        double audioLevel = 0;
        bool operator==(const AudioSenderStats &) const = default;
    };
    struct DataOptions {
        bool reliable = false;
        QString topic;
        QStringList destinationIdentities; // everybody when empty
    };
    struct DataPacket {
        QByteArray payload;
        std::optional<QString> senderIdentity; // none: sent by the server
        QString topic;
        bool reliable = false;
        bool operator==(const DataPacket &) const = default;
    };

    explicit MediaRoom(QObject *parent = nullptr);
    ~MediaRoom() override;

    static QString stateName(State state);
    static QString reasonName(DisconnectReason reason);

    virtual State state() const = 0;

    // Joins the room at the media server `url` with the access `token`. Fails with MediaRoomError:
    // transport, unauthorized, timeout, signal or unavailable.
    virtual QCoro::Task<void> connect(QString url, QString token) = 0;
    // Leaves the room and frees everything it holds. Idempotent, also before connect or after a failed one;
    // waits at most disconnectWaitMs() for the server.
    virtual QCoro::Task<void> disconnect() = 0;
    int disconnectWaitMs() const { return m_disconnectWaitMs; }
    void setDisconnectWaitMs(int ms) { m_disconnectWaitMs = ms; }

    // ---- This client ----
    // None until connected.
    virtual std::optional<Participant> localParticipant() const = 0;
    // The first enable creates and publishes the track with the room's options, later calls mute or unmute
    // it. Fail with MediaRoomError (notConnected, device, publish).
    virtual QCoro::Task<void> setMicrophoneEnabled(bool enabled) = 0;
    virtual QCoro::Task<void> setCameraEnabled(bool enabled) = 0;
    virtual LocalTrack localTrack(TrackSource source) const = 0;
    // Takes this client's track of `source` off the room and frees it and its device; the next enable
    // publishes a new one. Nothing when there is none.
    virtual QCoro::Task<void> releaseLocalTrack(TrackSource source) = 0;
    // The camera's pictures while it is published; null otherwise.
    virtual std::shared_ptr<MediaVideoFrames> localVideo() const = 0;
    virtual QCoro::Task<QList<VideoInput>> videoInputs() = 0;
    // Moves the published camera to another device without unpublishing it.
    virtual QCoro::Task<void> switchCamera(QString deviceId) = 0;
    virtual QString currentCameraDeviceId() const = 0;
    virtual QCoro::Task<void> publishData(QByteArray payload, DataOptions options) = 0;

    // ---- The others ----
    // In the order they joined.
    virtual QList<Participant> remoteParticipants() const = 0;
    virtual QList<Publication> publications(const QString &identity) const = 0;
    virtual void setSubscribed(const QString &identity, const QString &trackSid, bool subscribed) = 0;
    // Whether a participant's subscribed audio is played.
    virtual void setAudioPlayback(const QString &identity, bool on) = 0;
    // A participant's video while subscribed; null otherwise.
    virtual std::shared_ptr<MediaVideoFrames> remoteVideo(const QString &identity) const = 0;
    // A phone's earpiece or loudspeaker; the desktop has one output and ignores it.
    virtual void setSpeakerphone(bool on) { Q_UNUSED(on) }

signals:
    void stateChanged(MediaRoom::State state);
    void reconnecting();
    void reconnectAttempt(int attempt, int maxAttempts);
    void reconnected();
    void disconnected(MediaRoom::DisconnectReason reason);
    void participantConnected(const MediaRoom::Participant &participant);
    void participantDisconnected(const MediaRoom::Participant &participant);
    void trackPublished(const QString &identity, const MediaRoom::Publication &publication);
    void trackUnpublished(const QString &identity, const MediaRoom::Publication &publication);
    void trackSubscribed(const QString &identity, const MediaRoom::Publication &publication);
    void trackUnsubscribed(const QString &identity, const MediaRoom::Publication &publication);
    void trackMuted(const QString &identity, const MediaRoom::Publication &publication);
    void trackUnmuted(const QString &identity, const MediaRoom::Publication &publication);
    void activeSpeakersChanged(const QList<MediaRoom::Speaker> &speakers);
    void audioSenderStats(const MediaRoom::AudioSenderStats &stats);
    void dataReceived(const MediaRoom::DataPacket &packet);

protected:
    // Queues an emission: delivered from the event loop in the order queued, after the current call returns.
    void post(std::function<void()> emission);
    // Drops everything queued and not delivered yet; a room calls it before its disconnect() returns.
    void dropPostedEvents();
    // Queues trackMuted or trackUnmuted, as `publication.muted` says.
    void postMuteChange(const QString &identity, const Publication &publication);
    int postedEventCount() const { return static_cast<int>(m_posted.size()); }

private:
    void deliverPosted();

    int m_disconnectWaitMs = kDefaultDisconnectWaitMs;
    std::deque<std::function<void()>> m_posted;
    bool m_deliveryScheduled = false;
};
