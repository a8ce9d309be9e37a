#pragma once

#include <QList>
#include <QSet>
#include <QString>

#include <memory>

#include "engine/services/media_room.h"

class FfiClient;

namespace livekit::proto {
class FfiEvent;
class RoomEvent;
class OwnedParticipant;
class OwnedTrackPublication;
} // namespace livekit::proto

// A media room on the media client's binary (FfiClient): joining and leaving, the other participants, their
// publications and subscriptions, data received and sent, speakers, the link's state. This client's own
// microphone and camera and the playing of remote media are not driven through the binary yet: those
// operations fail with "unavailable", and the service does not offer these rooms to the app (it stays
// unavailable) until they are.
class FfiMediaRoom final : public MediaRoom {
    Q_OBJECT
public:
    FfiMediaRoom(FfiClient *client, RoomOptions options);
    ~FfiMediaRoom() override;

    State state() const override { return m_state; }
    QCoro::Task<void> connect(QString url, QString token) override;
    QCoro::Task<void> disconnect() override;
    std::optional<Participant> localParticipant() const override { return m_local; }
    QCoro::Task<void> setMicrophoneEnabled(bool enabled) override;
    QCoro::Task<void> setCameraEnabled(bool enabled) override;
    LocalTrack localTrack(TrackSource) const override { return {}; }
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
    struct RemotePublication {
        quint64 handle = 0;
        Publication publication;
    };
    struct Remote {
        quint64 handle = 0;
        Participant participant;
        QList<RemotePublication> publications;
    };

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
    quint64 m_roomHandle = 0;
    quint64 m_localHandle = 0;
    std::optional<Participant> m_local;
    QList<Remote> m_remotes;
};
