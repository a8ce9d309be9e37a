#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "engine/services/media_room.h"
#include "engine/services/media_room_service.h"

class FakeMediaRoom;

// An in-process media server for tests of the app's call, meeting and live logic. The app gets rooms from it
// as from the real service; the test finds the room the app connected by its name and plays everyone else in
// it: people join and leave, publish and mute, speak, send data, the link drops and comes back. The room
// records what the app did (url, token, toggles, tracks, subscriptions, data with its options). Its signals
// are queued and delivered from the event loop exactly as the real room's are.
class FakeMediaRoomHub : public MediaRoomService {
public:
    FakeMediaRoomHub();
    ~FakeMediaRoomHub() override;

    bool available() const override { return true; }
    QString unavailableReason() const override { return {}; }
    std::unique_ptr<MediaRoom> createRoom(const MediaRoom::RoomOptions &options) override;

    // The room the app connected last under `name` (the token's "video.room" claim, or else the token
    // itself); null when none.
    FakeMediaRoom *room(const QString &name) const;
    // Every room made so far that still exists, in the order made.
    QList<FakeMediaRoom *> rooms() const;

    // The next connect fails with this error (once).
    void failNextConnect(QString typeName, QString message = QStringLiteral("refused by the test"));
    // The cameras the rooms list.
    void setVideoInputs(QList<MediaRoom::VideoInput> inputs) { m_videoInputs = std::move(inputs); }
    const QList<MediaRoom::VideoInput> &videoInputs() const { return m_videoInputs; }
    // This client's tracks the rooms made and have not freed yet (given up, released, or left with the
    // room), over every room, also the ones gone.
    int openLocalTracks() const { return m_openLocalTracks; }

private:
    friend class FakeMediaRoom;
    void forget(FakeMediaRoom *room);
    std::optional<MediaRoomError> takeConnectFailure();

    QList<FakeMediaRoom *> m_rooms;
    std::optional<MediaRoomError> m_connectFailure;
    QList<MediaRoom::VideoInput> m_videoInputs;
    int m_openLocalTracks = 0;
};

class FakeMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    struct SentData {
        QByteArray payload;
        DataOptions options;
    };
    struct Subscription {
        QString identity;
        QString trackSid;
        bool subscribed = false;
        bool operator==(const Subscription &) const = default;
    };

    FakeMediaRoom(FakeMediaRoomHub *hub, RoomOptions options);
    ~FakeMediaRoom() override;

    // ---- What the app sees ----
    State state() const override { return m_state; }
    QCoro::Task<void> connect(QString url, QString token) override;
    QCoro::Task<void> disconnect() override;
    std::optional<Participant> localParticipant() const override;
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<void> setCameraEnabled(bool enabled) override;
    LocalTrack localTrack(TrackSource source) const override;
    QCoro::Task<void> releaseLocalTrack(TrackSource source) override;
    std::shared_ptr<MediaVideoFrames> localVideo() const override;
    QCoro::Task<QList<VideoInput>> videoInputs() override;
    QCoro::Task<void> switchCamera(QString deviceId) override;
    QString currentCameraDeviceId() const override { return m_cameraDeviceId; }
    QCoro::Task<void> publishData(QByteArray payload, DataOptions options) override;
    QList<Participant> remoteParticipants() const override;
    QList<Publication> publications(const QString &identity) const override;
    void setSubscribed(const QString &identity, const QString &trackSid, bool subscribed) override;
    void setAudioPlayback(const QString &identity, bool on) override;
    std::shared_ptr<MediaVideoFrames> remoteVideo(const QString &identity) const override;

    // ---- What the app did ----
    const RoomOptions &options() const { return m_options; }
    const QString &name() const { return m_name; }
    const QString &url() const { return m_url; }
    const QString &token() const { return m_token; }
    int connectCount() const { return m_connectCount; }
    int disconnectCount() const { return m_disconnectCount; }
    // Every enable and disable call as "microphone on", "camera off" ..., and each release as "camera
    // released", in call order.
    const QStringList &toggles() const { return m_toggles; }
    // Sources the app published a track of, in order.
    const QList<TrackSource> &publishedTracks() const { return m_publishedTracks; }
    const QList<Subscription> &subscriptionChanges() const { return m_subscriptionChanges; }
    // Whether the app plays `identity`'s audio (true unless it said otherwise).
    bool audioPlayback(const QString &identity) const { return m_audioPlayback.value(identity, true); }
    // Every setAudioPlayback call as "<identity> on" or "<identity> off", in call order.
    const QStringList &playbackChanges() const { return m_playbackChanges; }
    const QList<SentData> &sentData() const { return m_sentData; }
    int queuedEventCount() const { return postedEventCount(); }

    // ---- Everyone else ----
    // The app's own identity and name when it connects (default: the token's "sub" and "name" claims).
    void setLocalIdentity(QString identity, QString name = QString());
    void join(const QString &identity, const QString &name = QString());
    void leave(const QString &identity);
    // Publishes a track of `identity`; subscribed at once when the room subscribes automatically.
    // Returns the track's sid.
    QString publishAudio(const QString &identity, bool muted = false);
    QString publishVideo(const QString &identity, bool muted = false);
    void unpublish(const QString &identity, const QString &trackSid);
    void setTrackMuted(const QString &identity, const QString &trackSid, bool muted);
    // The pictures of `identity`'s video, for the test to fill; null when it publishes none.
    std::shared_ptr<MediaVideoFrames> remoteVideoOf(const QString &identity) const;
    // Data from `sender`, or from the server when none.
    void sendData(std::optional<QString> sender, QByteArray payload, QString topic = QString(),
                  bool reliable = true);
    void setSpeakers(QList<Speaker> speakers);
    void reportSenderStats(const AudioSenderStats &stats);
    void startReconnecting();
    void reportReconnectAttempt(int attempt, int maxAttempts);
    void finishReconnecting();
    // The server ends the app's session.
    void dropConnection(DisconnectReason reason);
    // The next enable of `source` fails with this error (once).
    void failNextEnable(TrackSource source, QString typeName,
                        QString message = QStringLiteral("refused by the test"));
    // The next disable of `source` fails with this error (once).
    void failNextDisable(TrackSource source, QString typeName,
                         QString message = QStringLiteral("refused by the test"));
    // The next publishData fails with this error (once).
    void failNextPublishData(QString typeName, QString message = QStringLiteral("refused by the test"));
    // The next switchCamera fails with this error (once).
    void failNextSwitch(QString typeName, QString message = QStringLiteral("refused by the test"));
    // The next videoInputs fails with this error (once).
    void failNextVideoInputs(QString typeName, QString message = QStringLiteral("refused by the test"));
    // The next first enable of `source` makes its track and then waits, unpublished, until
    // releaseHeldPublish(); a disconnect (or the room going) meanwhile fails it as the server would.
    void holdNextPublish(TrackSource source);
    bool publishHeld() const;
    void releaseHeldPublish();
    // The next disconnect waits, still connected, until releaseHeldDisconnect().
    void holdNextDisconnect() { m_holdDisconnect = true; }
    bool disconnectHeld() const;
    void releaseHeldDisconnect();

private:
    struct RemoteTrack {
        Publication publication;
        std::shared_ptr<MediaVideoFrames> frames; // video only
    };
    struct Remote {
        Participant participant;
        QList<RemoteTrack> tracks;
    };
    struct Local {
        bool published = false;
        bool muted = false;
        QString sid;
        std::optional<MediaRoomError> nextEnableFailure;
        std::optional<MediaRoomError> nextDisableFailure;
        bool holdPublish = false;
    };

    // A step waiting for the test. It resumes from the event loop, so a room that goes meanwhile marks it
    // failed and the step then touches nothing of the room.
    struct HeldStep;

    friend class FakeMediaRoomHub;
    void setState(State state);
    // Frees the published tracks (the room left) and ends a held publish.
    void freeLocalTracks();
    void countOpenTracks(int change);
    Local &local(TrackSource source);
    const Local &local(TrackSource source) const;
    void requireConnected() const;
    QCoro::Task<void> setEnabled(TrackSource source, bool enabled);
    QString publishTrack(const QString &identity, TrackKind kind, TrackSource source, bool muted);
    Remote *remote(const QString &identity);
    const Remote *remote(const QString &identity) const;
    RemoteTrack *track(const QString &identity, const QString &trackSid);
    void setTrackSubscribed(const QString &identity, RemoteTrack &track, bool subscribed);
    QString nextSid(const char *prefix);

    FakeMediaRoomHub *m_hub;
    RoomOptions m_options;
    State m_state = State::disconnected;
    QString m_name, m_url, m_token;
    std::optional<Participant> m_localIdentity;
    std::optional<Participant> m_local;
    int m_connectCount = 0;
    int m_disconnectCount = 0;
    int m_sidCounter = 0;
    QStringList m_toggles;
    QList<TrackSource> m_publishedTracks;
    QList<Subscription> m_subscriptionChanges;
    QHash<QString, bool> m_audioPlayback;
    QStringList m_playbackChanges;
    QList<SentData> m_sentData;
    QList<Remote> m_remotes;
    Local m_microphone;
    Local m_camera;
    std::shared_ptr<MediaVideoFrames> m_cameraFrames;
    QString m_cameraDeviceId;
    std::optional<MediaRoomError> m_publishDataFailure;
    std::optional<MediaRoomError> m_switchFailure;
    std::optional<MediaRoomError> m_videoInputsFailure;
    std::shared_ptr<HeldStep> m_heldPublish;
    bool m_holdDisconnect = false;
    std::shared_ptr<HeldStep> m_heldDisconnect;
};
