#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <QHash>

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "engine/services/media_audio.h"
#include "engine/services/media_room.h"

class FfiClient;

namespace livekit::proto {
class FfiEvent;
class RoomEvent;
class OwnedParticipant;
class OwnedTrackPublication;
} // namespace livekit::proto

// A media room on the media client's binary (FfiClient): joining and leaving, the other participants, their
// publications and subscriptions, data received and sent, speakers, the link's state, this client's
// microphone (a native audio source fed with 10 ms frames from an AudioInput). The camera and the playing of
// remote media are not driven through the binary yet: those operations fail with "unavailable", and the
// service does not offer these rooms to the app (it stays unavailable) until they are.
class FfiMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    using MicrophoneFactory = std::function<std::unique_ptr<AudioInput>()>;

    // `makeMicrophone` opens the microphone when the room first publishes it (none: no microphone).
    FfiMediaRoom(FfiClient *client, RoomOptions options, MicrophoneFactory makeMicrophone = {});
    ~FfiMediaRoom() override;

    State state() const override { return m_state; }
    QCoro::Task<void> connect(QString url, QString token) override;
    QCoro::Task<void> disconnect() override;
    std::optional<Participant> localParticipant() const override { return m_local; }
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<void> setCameraEnabled(bool enabled) override;
    LocalTrack localTrack(TrackSource source) const override;
    std::shared_ptr<MediaVideoFrames> localVideo() const override { return nullptr; }
    QCoro::Task<QList<VideoInput>> videoInputs() override;
    QCoro::Task<void> switchCamera(QString deviceId) override;
    QString currentCameraDeviceId() const override { return {}; }
    QCoro::Task<void> publishData(QByteArray payload, DataOptions options) override;
    QList<Participant> remoteParticipants() const override;
    QList<Publication> publications(const QString &identity) const override;
    void setSubscribed(const QString &identity, const QString &trackSid, bool subscribed) override;
    void setAudioPlayback(const QString &, bool) override {}
    std::shared_ptr<MediaVideoFrames> remoteVideo(const QString &) const override { return nullptr; }

    // The error type of a failed join, from the binary's message.
    static QString errorTypeOf(const QString &message);

signals:
    void connectAnswered(const QString &error);
    void disconnectAnswered();
    void publishAnswered(quint64 asyncId, const QString &error);

private:
    struct LocalAudio {
        quint64 sourceHandle = 0;
        quint64 trackHandle = 0;
        quint64 publicationHandle = 0;
        QString sid;
        bool muted = false;
        std::unique_ptr<AudioInput> input;
    };
    struct PublishedTrack {
        quint64 handle = 0;
        QString sid;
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
    // Waits for the answer to the publish `asyncId`: empty when it succeeded, else why not.
    QCoro::Task<QString> awaitPublish(quint64 asyncId);
    void captureAudio(quint64 sourceHandle, const MediaAudioFormat &format, std::span<const qint16> frame);
    void onEvent(const livekit::proto::FfiEvent &event);
    void onRoomEvent(const livekit::proto::RoomEvent &event);
    void addRemote(const livekit::proto::OwnedParticipant &owned);
    void addPublication(Remote &remote, const livekit::proto::OwnedTrackPublication &owned);
    Remote *remote(const QString &identity);
    RemotePublication *publication(const QString &identity, const QString &sid);
    void setState(State state);
    // Drops every handle this room owns and forgets the room's people.
    void release();
    void stopListening();

    FfiClient *m_client;
    RoomOptions m_options;
    int m_listener = 0;
    State m_state = State::disconnected;
    quint64 m_connectAsyncId = 0;
    quint64 m_disconnectAsyncId = 0;
    QSet<quint64> m_abandonedConnects;
    QSet<quint64> m_pendingPublishes;
    QHash<quint64, PublishedTrack> m_publishedTracks;
    MicrophoneFactory m_makeMicrophone;
    LocalAudio m_microphone;
    std::map<quint64, std::vector<qint16>> m_capturedFrames;
    quint64 m_roomHandle = 0;
    quint64 m_localHandle = 0;
    std::optional<Participant> m_local;
    QList<Remote> m_remotes;
};
