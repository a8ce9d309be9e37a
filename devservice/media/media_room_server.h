#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "devservice/dev_service.h"
#include "devservice/media/media_engine.h"
#include "devservice/media/speakers.h"

class QTcpSocket;
class QTimer;
class QWebSocket;
class QWebSocketServer;

namespace livekit {
class DataPacket;
class SignalRequest;
class SignalResponse;
class ParticipantInfo;
} // namespace livekit

// The devservice's media room server: it answers under DevService::mediaEndpoint() as the media server the
// client's media library expects, so several clients on one machine join a room and hear each other.
//
//   GET /livekit/rtc/v1…            404 (the single-connection protocol is not spoken)
//   GET /livekit/rtc (WebSocket)    binary SignalRequest / SignalResponse; the token comes only from
//                                   "Authorization: Bearer"; a refused one gets 401 "invalid token: <why>"
//   GET /livekit/rtc/validate       200, or 401 with the same refusal text
// Published audio and camera video go to every other participant (never back, never to a scripted one): a
// mute shuts its valve, an unsubscription takes the stream off that subscriber's connection (a new
// subscription brings it back as a new m-line).
//   GET  devservice/media/rooms     [{room, sid, participants: [{identity, name, sid, state, publisher,
//                                   subscriber, tracks: [{sid, cid, kind, source, muted, packetsIn}],
//                                   forwarding: [{trackSid, open, packetsOut}] (what it is sent)}]}]
// Every 500 ms each room's participants get SpeakersChanged when a speaker turned active or inactive or its
// level moved by 0.05 (a participant's level: its loudest unmuted audio track, as the engine measured it);
// a report names every active speaker with those that turned inactive, and a newcomer gets the active ones.
//   POST devservice/media/failures  {refuseJoin: identity or "*"} (401 at such joins) | {reset: true}
//   POST devservice/media/data      {room, payload (text) or payloadBase64, topic?, reliable?, to?:
//                                   [identity], from?}: a packet of the server's own (it names no
//                                   participant), or, with "from", of that scripted participant
//   GET  devservice/media/data?room= the packets of that room, oldest first: [{from, to, kind, topic,
//                                   reliable, size, payloadBase64}] ("from" null for the server's); the
//                                   record keeps the newest kDataRecordsPerRoom packets of at most
//                                   kDataBytesPerRoom bytes in all, of the kDataRooms rooms recorded last
//   POST devservice/media/participants       {room, identity, name?, toneHz?, video?: {pattern "smpte" or
//                                   "ball", width, height, fps}}: a scripted participant joins
//   POST devservice/media/participants/mute  {room, identity, kind "audio" or "video", muted}
//   POST devservice/media/participants/leave {room, identity}
//   POST devservice/media/speakers  {room, speakers: [{identity, level}], ms}: these levels instead of the
//                                   measured ones for ms, then the measured ones
//   POST devservice/media/kick      {room, identity}: told it was removed (no reconnecting), its socket
//                                   closed
//   POST devservice/media/close     {room}: everyone in it told the room was deleted and let go; the room
//                                   ends
//   POST devservice/media/cut       {room, identity, rejoin}: its signal socket aborted (no close frame)
//                                   and its media connections stopped. Sessions are never resumed: a
//                                   resume is told to rejoin when "rejoin", else to go; the others see it
//                                   leave at its rejoin or after departureTimeoutMs (failures
//                                   {departureTimeoutMs: n}; 20,000 at first)
// A participant's data packet goes to the identities it names that are present (every other participant when
// it names none), never back to the sender, and always as the sender's: the names it claims are overwritten.
// Packets of other kinds than user data are recorded and not passed on.
//
// Tokens are the token route's (LiveEndpoints); identity, name and room come from the token only, and a join
// is let in only while MediaRights admits that identity to that room; its rules' changes are applied at once
// (removals with PARTICIPANT_REMOVED, an ended meeting or live closes its room, publish rights are sent as
// the participant's permission and a track without one is forwarded to nobody). Media go
// through a MediaEngine (two connections per participant); its callbacks are posted to this object's
// thread. One instance per DevService, made by install() or on first use with the real engine.
class MediaRoomServer : public QObject {
    Q_OBJECT
public:
    using EngineFactory =
        std::function<std::unique_ptr<devservice::media::MediaEngine>(devservice::media::RtcEngineCallbacks)>;

    // The server of `dev`; made with the GStreamer engine (devservice::media::RtcEngine) when there is none.
    static MediaRoomServer &of(DevService &dev);
    // Makes the server of `dev` with this engine (replacing none: an existing server is answered as it is).
    static MediaRoomServer &install(DevService &dev, const EngineFactory &factory);
    ~MediaRoomServer() override;

    // The refusal of a join with `token` ("invalid token: <why>"), none when it would be let in.
    std::optional<QString> refusalOf(const QByteArray &token) const;

    // Control: the rooms in the route's form, the failure switches in the route's body form.
    Json rooms() const;
    bool setFailures(const Json &switches);
    int roomCount() const { return int(m_rooms.size()); }
    int livePipelines() const;
    // Sends a packet of the server's own into `room` (the route's body form); the refusal when it cannot.
    std::optional<QString> sendServerData(const Json &body);
    // The server's controls; the refusal when there is no such room or participant.
    std::optional<QString> kick(const QString &room, const QString &identity);
    std::optional<QString> closeRoom(const QString &room);
    // `signalOnly`: only the signal socket is aborted (the media go when the server sees it lost); `forMs`:
    // for so long the participant's joins and resumes are dropped as a dead link would drop them.
    std::optional<QString> cut(const QString &room, const QString &identity, bool rejoin,
                               bool signalOnly = false, int forMs = 0);
    void setDepartureTimeoutMs(int ms) { m_departureTimeoutMs = ms; }

    // A participant the server plays itself: it joins `room` (made when needed) without a token, publishes a
    // tone and/or a test picture as ordinary tracks and subscribes to nothing; packets meant for it are
    // recorded. The others see an ordinary participant.
    struct Scripted {
        QString room;
        QString identity;
        QString name; // the identity when empty
        std::optional<double> toneHz;
        std::optional<devservice::media::TestSource> picture;
    };
    std::optional<QString> addScripted(const Scripted &scripted);
    // kind "audio" (the tone) or "video" (the picture).
    std::optional<QString> muteScripted(const QString &room, const QString &identity, const QString &kind,
                                        bool muted);
    // It leaves as a client does.
    std::optional<QString> removeScripted(const QString &room, const QString &identity);
    // For the next `ms`, the speaker reports of `room` give exactly these levels (by identity) instead of the
    // measured ones, every round; then the measured ones again.
    std::optional<QString> scriptSpeakers(const QString &room, const QList<QPair<QString, double>> &levels,
                                          int ms);
    // The demo live room (LiveEndpoints::kDemoRoomCode): its streamer on air with a tone and a test picture.
    void seedDemo();
    // How participants went, the oldest first (the last kDepartureRecords of all rooms): `how` is "left" (its
    // own LeaveRequest), "lost its signal link" (the socket went without a leave: the place is kept for the
    // departure time) or the server's reason for removing it ("room closed by the server", "removed by the
    // server", "no longer admitted", "departed after its link was lost", ...).
    struct Departure {
        QString room;
        QString identity;
        QString how;
    };
    const QList<Departure> &departures() const { return m_departureRecords; }
    static constexpr qsizetype kDepartureRecords = 1000;
    // The packets of `room` in the route's form.
    Json dataLog(const QString &room) const;
    // What the packet record keeps.
    static constexpr qsizetype kDataRecordsPerRoom = 5000;
    static constexpr qsizetype kDataBytesPerRoom = 8 * 1024 * 1024;
    static constexpr qsizetype kDataRooms = 64;
    // Stops the engine (its thread joined, every pipeline freed) and closes every signal connection.
    void stop();
    // Speaker reports: the period (0 stops them; tests drive reportSpeakers() themselves) and one round.
    void setSpeakerPeriod(int ms);
    void reportSpeakers();
    static constexpr int kSpeakerPeriodMs = 500;

    static constexpr std::int64_t kProtocolVersion = 15;

private:
    MediaRoomServer(DevService &dev, const EngineFactory &factory);

    struct Track {
        QString sid;
        QString cid;
        QString name;
        int type = 0;   // livekit::TrackType
        int source = 0; // livekit::TrackSource
        bool muted = false;
        quint32 width = 0, height = 0; // video, as the AddTrackRequest gave them
        bool arrived = false;          // its stream came in; until then the others do not see it
        bool withheld = false;         // its owner may not publish: forwarded to nobody, shown muted
    };
    struct Participant {
        QString sid;
        QString identity;
        QString name;
        QString room;
        QPointer<QWebSocket> socket;
        int state = 0; // livekit::ParticipantInfo::State
        quint32 version = 0;
        qint64 joinedAtMs = 0;
        QList<Track> tracks;
        QSet<QString> unsubscribed; // track sids this participant turned off (not forwarded to it)
        QString publisherState = QStringLiteral("new");
        QString subscriberState = QStringLiteral("new");
        bool cut = false;      // its link was cut or lost: no socket, no media, still seen by the others
        bool rejoin = false;   // what a resume of a cut session is told
        quint64 departure = 0; // which cut the pending departure belongs to
        bool scripted = false; // played by the server: no socket, no connections, receives nothing
        bool canPublish = true; // MediaRights' publish right, kept in step with its changes
    };
    struct DataRecord {
        QString from; // empty: the server
        QStringList to;
        QString kind;
        QString topic;
        bool reliable = false;
        QByteArray payload;
    };
    struct Room {
        QString sid;
        QString name;
        qint64 createdAtMs = 0;
        QList<QString> order; // participant sids, in join order
        // Scripted speaker levels by identity, for this many more report rounds.
        QList<QPair<QString, double>> scriptedSpeakers;
        int scriptedRounds = 0;
    };

    void onUpgrade(QTcpSocket *socket);
    void onSignalConnection();
    // The room of this name, made when there is none.
    Room &roomNamed(const QString &name);
    void join(QWebSocket *socket, const QString &identity, const QString &name, const QString &room);
    // Answers a resume of a session (never resumed here: a kept place is taken back by a rejoin) and lets the
    // socket go.
    void answerResume(QWebSocket *socket, const QString &identity, const QString &room);
    // Keeps the place of a participant whose link is gone for the departure time: its media stop, the others
    // are told only if it does not come back (rejoin) in time.
    void depart(Participant &p, bool rejoin);
    // Takes the participant's tracks and connections off the engine.
    void detachMedia(Participant &p, const QList<Participant *> &others);
    void onSignal(const QString &sid, const QByteArray &bytes);
    // The signal socket went without a leave: the link is lost, the place kept (depart).
    void onSocketGone(const QString &sid);
    // `reason` (a livekit::DisconnectReason, CLIENT_INITIATED by default) goes to the others with the
    // participant's departure. The sid by value: callers pass the sid of the entry it erases.
    void removeParticipant(QString sid, const char *why, int reason = 1);
    void recordDeparture(const Participant &p, const char *how);
    std::optional<DevService::Reply> controlRoute(const DevService::Request &request);

    // Puts the room in step with MediaRights: who is no longer admitted is removed, a room whose meeting or
    // live is over is closed, and publish rights follow (a participant without one is forwarded nowhere).
    void applyRights(const QString &roomName);
    void setPublishRight(Participant &p, bool allowed);

    void addTrack(Participant &p, const livekit::SignalRequest &request);
    void setMuted(Participant &p, const QString &trackSid, bool muted);
    void setSubscribed(Participant &p, const QStringList &trackSids, bool subscribe);
    void trackArrived(const QString &sid, const QString &cid, const QString &kind);
    void trackGone(const QString &sid, const QString &cid);
    void relayData(const QString &sid, bool reliable, const std::string &bytes);
    // Sends a user packet to those in `room` it is meant for (all but `sender` when `to` is empty) and
    // records it; `sender` null for the server.
    void deliverData(const QString &room, const Participant *sender, const livekit::DataPacket &packet,
                     bool reliable, const QSet<QString> &to);
    // Keeps `record` among the room's packets, within the record's bounds.
    void recordData(const QString &room, DataRecord record);
    void connectionState(const QString &sid, devservice::media::PeerRole role, const QString &state);
    void forwardTo(const Participant &owner, const Track &track, const Participant &to);
    // Whether `track` goes to `to` (published audio or video it has not unsubscribed).
    bool forwarded(const Track &track, const Participant &to) const;

    void send(const Participant &p, const livekit::SignalResponse &response);
    // SpeakersChanged with these speakers; nothing when there are none.
    void sendSpeakers(const Participant &p, const std::vector<devservice::media::SpeakerLevel> &speakers);
    // Tells `p` to go (no reconnecting) and removes it.
    void dismiss(const QString &sid, int reason, const char *why);
    void fillInfo(livekit::ParticipantInfo *info, const Participant &p) const;
    // Sends the participant's whole info to everyone else in its room (its version moves on first).
    void announce(Participant &p);
    QList<Participant *> othersInRoom(const Participant &p);
    Participant *find(const QString &sid);
    Participant *findByIdentity(const QString &room, const QString &identity, const QString &except);

    DevService &m_dev;
    QWebSocketServer *m_server = nullptr;
    std::unique_ptr<devservice::media::MediaEngine> m_engine;
    QHash<QString, Participant> m_participants; // by sid
    QHash<QString, Room> m_rooms;               // by name
    QSet<QString> m_refusedIdentities;          // "*" refuses everyone
    QList<Departure> m_departureRecords;        // oldest first
    struct RoomData {
        QList<DataRecord> records; // oldest first
        qsizetype bytes = 0;       // what they hold, payloads and names
    };
    QHash<QString, RoomData> m_data; // by room name; kept after the room ends
    QStringList m_dataRooms;         // the rooms of m_data, the first recorded first
    int m_departureTimeoutMs = 20000;
    // Identities whose link is down (cut with a duration): until when their joins and resumes are dropped.
    QHash<QString, QDeadlineTimer> m_linkDownUntil;
    quint64 m_departures = 0;
    QTimer *m_speakerTimer = nullptr;
    int m_speakerPeriodMs = kSpeakerPeriodMs; // what a scripted report's duration is counted in
    std::map<QString, devservice::media::SpeakerReporter> m_speakers; // by room name
    int m_nextRoom = 0;
    int m_nextParticipant = 0;
    int m_nextTrack = 0;
};
