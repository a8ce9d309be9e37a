/*
 * Runs a LiveKit-style signalling room inside the devservice and steers a MediaEngine that carries
 * the media. An upgrade request is vetted by its token, then its WebSocket joins a room; signal
 * messages become engine calls, and engine callbacks are queued back to this object's thread,
 * where they become messages to clients. A room holds the sids of its members in join order and
 * ends when that list is empty; participants hold their tracks. Control routes on loopback add
 * scripted participants, cut links, send data and list the state. stop() ends it all, dropping the
 * engine first.
 */
#include "devservice/media/media_room_server.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>
#include <QWebSocketServer>

#include "app/utils/json_util.h"
#include "devservice/live_endpoints.h"
#include "devservice/media_rights.h"
#include "livekit_models.pb.h"
#include "livekit_rtc.pb.h"

#include <algorithm>
#include <variant>

namespace {

Q_LOGGING_CATEGORY(lcMedia, "devservice.media")

using devservice::media::IceCandidate;
using devservice::media::PeerRole;

constexpr std::int64_t kOk = 10000;
constexpr std::int64_t kBadRequest = 10001;
// The most onUpgrade() looks at of a request head, 16384 bytes; a header beyond that is not seen.
constexpr int kMaxHead = 16 * 1024;
const QString kRoomsRoute = QStringLiteral("devservice/media/rooms");
const QString kFailuresRoute = QStringLiteral("devservice/media/failures");
const QString kDataRoute = QStringLiteral("devservice/media/data");
const QString kKickRoute = QStringLiteral("devservice/media/kick");
const QString kCloseRoute = QStringLiteral("devservice/media/close");
const QString kCutRoute = QStringLiteral("devservice/media/cut");
const QString kParticipantsRoute = QStringLiteral("devservice/media/participants");
const QString kParticipantsMuteRoute = QStringLiteral("devservice/media/participants/mute");
const QString kParticipantsLeaveRoute = QStringLiteral("devservice/media/participants/leave");
const QString kSpeakersRoute = QStringLiteral("devservice/media/speakers");
const QString kValidateRoute = QStringLiteral("livekit/rtc/validate");
const char kServerVersion[] = "1.9.0";

qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}

std::string str(const QString &text)
{
    return text.toStdString();
}

QString qstr(const std::string &text)
{
    return QString::fromStdString(text);
}

const char *roleName(PeerRole role)
{
    return role == PeerRole::Publisher ? "publisher" : "subscriber";
}

livekit::SignalTarget targetOf(PeerRole role)
{
    return role == PeerRole::Publisher ? livekit::PUBLISHER : livekit::SUBSCRIBER;
}

const char *stateName(int state)
{
    switch (state) {
    case livekit::ParticipantInfo::JOINING:
        return "joining";
    case livekit::ParticipantInfo::JOINED:
        return "joined";
    case livekit::ParticipantInfo::ACTIVE:
        return "active";
    default:
        return "disconnected";
    }
}

const char *sourceName(int source)
{
    switch (source) {
    case livekit::CAMERA:
        return "camera";
    case livekit::MICROPHONE:
        return "microphone";
    case livekit::SCREEN_SHARE:
        return "screen_share";
    case livekit::SCREEN_SHARE_AUDIO:
        return "screen_share_audio";
    default:
        return "unknown";
    }
}

// The bearer token of a request head's "Authorization" header; empty without one.
QByteArray bearerOf(const QByteArray &authorization)
{
    const QByteArray value = authorization.trimmed();
    if (!value.toLower().startsWith("bearer "))
        return QByteArray();
    // 7 is the length of "bearer ". The scheme is compared in lower case, but the token is cut
    // from the untouched value, so "Bearer aBc" gives "aBc".
    return value.mid(7).trimmed();
}

void answerAndClose(QTcpSocket *socket, int status, const QByteArray &reason, const QByteArray &body)
{
    // The request was only peeked at, so it still sits in the socket. Closing a TCP socket with
    // unread input can reset the connection and lose the answer.
    socket->readAll();
    socket->write("HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
                  "\r\nContent-Type: text/plain\r\nContent-Length: " + QByteArray::number(body.size()) +
                  "\r\nConnection: close\r\n\r\n" + body);
    // Connected before disconnectFromHost(), which may disconnect at once when nothing is left to
    // write; the socket would then not be deleted.
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    socket->disconnectFromHost();
}

// Labels a packet for the data log by the member set in its oneof. The three RPC members share one
// label, as do the three stream members; a packet with nothing set, or of a kind not listed, is
// "none".
std::string dataKindName(const livekit::DataPacket &packet)
{
    switch (packet.value_case()) {
    case livekit::DataPacket::kUser:
        return "user";
    case livekit::DataPacket::kSpeaker:
        return "speaker";
    case livekit::DataPacket::kSipDtmf:
        return "sip_dtmf";
    case livekit::DataPacket::kTranscription:
        return "transcription";
    case livekit::DataPacket::kMetrics:
        return "metrics";
    case livekit::DataPacket::kChatMessage:
        return "chat_message";
    case livekit::DataPacket::kRpcRequest:
    case livekit::DataPacket::kRpcAck:
    case livekit::DataPacket::kRpcResponse:
        return "rpc";
    case livekit::DataPacket::kStreamHeader:
    case livekit::DataPacket::kStreamChunk:
    case livekit::DataPacket::kStreamTrailer:
        return "stream";
    case livekit::DataPacket::kEncryptedPacket:
        return "encrypted";
    default:
        return "none";
    }
}

// A text field of a control body; empty when absent or not text.
QString textOf(const Json &body, const char *key)
{
    // find() is asked only of an object. For anything else body.end() stands for "not found", so
    // callers can pass a null or an array and get an empty text back.
    const auto it = body.is_object() ? body.find(key) : body.end();
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

DevService::Reply controlReply(const Json &data)
{
    return DevService::plainReply(kOk, data, QString());
}

DevService::Reply refusedReply(const QString &why)
{
    return DevService::plainReply(kBadRequest, nullptr, why);
}

// An integer field of a control body within [low, high], `fallback` when absent; none when it is something
// else.
std::optional<int> boundedInt(const Json &body, const char *key, int low, int high, int fallback)
{
    // The fallback is returned without a range check, so a caller can pass one outside [low, high]
    // to tell an absent field from a given one. controlRoute() does this for "ms", with fallback 0
    // and a range from 1.
    if (!body.contains(key))
        return fallback;
    const Json &value = body[key];
    // Compared as 64-bit numbers before narrowing to int: 5000000000 is rejected here instead of
    // wrapping into a value that might pass.
    if (!value.is_number_integer() || value.get<std::int64_t>() < low || value.get<std::int64_t>() > high)
        return std::nullopt;
    return value.get<int>();
}

// The scripted participant a control body describes, or why it describes none.
std::variant<MediaRoomServer::Scripted, QString> scriptedOf(const Json &body)
{
    if (!body.is_object())
        return QStringLiteral("a JSON object is expected");
    MediaRoomServer::Scripted scripted;
    scripted.room = textOf(body, "room");
    scripted.identity = textOf(body, "identity");
    scripted.name = textOf(body, "name");
    if (scripted.room.isEmpty() || scripted.identity.isEmpty())
        return QStringLiteral("room and identity are needed");
    // The tone and the video are each optional. With neither, the participant is in the room but
    // publishes nothing.
    if (body.contains("toneHz")) {
        const Json &hz = body["toneHz"];
        if (!hz.is_number() || hz.get<double>() < 20 || hz.get<double>() > 20000)
            return QStringLiteral("toneHz is a frequency from 20 to 20000");
        scripted.toneHz = hz.get<double>();
    }
    if (body.contains("video")) {
        const Json &video = body["video"];
        if (!video.is_object())
            return QStringLiteral("video is an object");
        devservice::media::TestSource picture;
        picture.kind = devservice::media::TestSource::Kind::Picture;
        const QString pattern =
            video.contains("pattern") ? textOf(video, "pattern") : QStringLiteral("smpte");
        // An absent field takes its fallback, which makes 640 x 360 at 15 fps. A field that is
        // present but out of range or not an integer gives none, and the whole body is refused.
        const auto width = boundedInt(video, "width", 16, 1920, 640);
        const auto height = boundedInt(video, "height", 16, 1080, 360);
        const auto fps = boundedInt(video, "fps", 1, 60, 15);
        if ((pattern != QLatin1String("smpte") && pattern != QLatin1String("ball")) || !width || !height ||
            !fps)
            return QStringLiteral("video is {pattern \"smpte\" or \"ball\", width 16-1920, height 16-1080, "
                                  "fps 1-60}");
        // Even sizes: the encoder's colour planes are half the size.
        picture.pattern = str(pattern);
        // Clears the lowest bit: 641 becomes 640 and 640 stays. The smallest accepted size, 16, is
        // even, so rounding down cannot leave the range.
        picture.width = *width & ~1;
        picture.height = *height & ~1;
        picture.fps = *fps;
        scripted.picture = picture;
    }
    return scripted;
}

} // namespace

// Finds the instance among the direct children of the DevService or makes it with the real engine.
// The constructor parents the new object to `dev`, which therefore owns it and is where the next
// call finds it.
MediaRoomServer &MediaRoomServer::of(DevService &dev)
{
    auto *existing = dev.findChild<MediaRoomServer *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MediaRoomServer(dev, &devservice::media::makeRtcEngine);
}

// Takes effect only when no instance exists yet: after a call of of() or an earlier install(), the
// existing server is returned and the factory is not used. A test that wants its own engine must
// call this first.
MediaRoomServer &MediaRoomServer::install(DevService &dev, const EngineFactory &factory)
{
    auto *existing = dev.findChild<MediaRoomServer *>(QString(), Qt::FindDirectChildrenOnly);
    return existing ? *existing : *new MediaRoomServer(dev, factory);
}

MediaRoomServer::MediaRoomServer(DevService &dev, const EngineFactory &factory) : QObject(&dev), m_dev(dev)
{
    // The engine calls back on its own thread: every callback is posted here and runs on this object's
    // thread, in the order the engine made them; none runs once the engine is gone (stop()).
    QPointer<MediaRoomServer> self(this);
    // Wraps a call so that it is queued to this object's thread. The check inside the queued
    // lambda is the one that matters after stop(): a call posted before the engine was dropped can
    // still be in the event queue, and it must not run on the emptied room.
    auto post = [self](std::function<void(MediaRoomServer &)> call) {
        if (!self)
            return;
        QMetaObject::invokeMethod(
            self.data(),
            [self, call = std::move(call)] {
                if (self && self->m_engine)
                    call(*self);
            },
            Qt::QueuedConnection);
    };
    devservice::media::RtcEngineCallbacks callbacks;
    // The role is not needed, because the type decides the message: onSignal() takes client offers
    // for the publisher connection and client answers for the subscriber one, so an "answer" from
    // the engine replies to the first and anything else goes out as an offer.
    callbacks.localDescription = [post](const std::string &participant, PeerRole, const std::string &type,
                                        const std::string &sdp) {
        // [=] copies the strings behind the reference parameters. The call runs later, when the
        // engine's own strings may be gone.
        post([=](MediaRoomServer &s) {
            Participant *p = s.find(qstr(participant));
            if (!p)
                return;
            livekit::SignalResponse response;
            livekit::SessionDescription *description =
                type == "answer" ? response.mutable_answer() : response.mutable_offer();
            description->set_type(type);
            description->set_sdp(sdp);
            s.send(*p, response);
        });
    };
    // The candidate travels as JSON text inside the trickle message, the same form onSignal()
    // parses in the other direction; the target tells the client which of its two connections it
    // belongs to.
    callbacks.localCandidate = [post](const std::string &participant, PeerRole role, const IceCandidate &c) {
        post([=](MediaRoomServer &s) {
            Participant *p = s.find(qstr(participant));
            if (!p)
                return;
            const Json init = {
                {"candidate", c.candidate}, {"sdpMid", c.sdpMid}, {"sdpMLineIndex", c.mLineIndex}};
            livekit::SignalResponse response;
            response.mutable_trickle()->set_candidateinit(init.dump());
            response.mutable_trickle()->set_target(targetOf(role));
            s.send(*p, response);
        });
    };
    callbacks.connectionState = [post](const std::string &participant, PeerRole role,
                                       const std::string &state) {
        post([=](MediaRoomServer &s) { s.connectionState(qstr(participant), role, qstr(state)); });
    };
    callbacks.trackArrived = [post](const std::string &participant, const std::string &cid,
                                    const std::string &kind) {
        post([=](MediaRoomServer &s) { s.trackArrived(qstr(participant), qstr(cid), qstr(kind)); });
    };
    callbacks.trackGone = [post](const std::string &participant, const std::string &cid) {
        post([=](MediaRoomServer &s) { s.trackGone(qstr(participant), qstr(cid)); });
    };
    callbacks.dataReceived = [post](const std::string &participant, bool reliable, const std::string &bytes) {
        post([=](MediaRoomServer &s) { s.relayData(qstr(participant), reliable, bytes); });
    };
    // A failed media connection ends the participant outright, with no kept place, unlike a lost
    // signal link, which goes through depart().
    callbacks.failed = [post](const std::string &participant, const std::string &why) {
        post([=](MediaRoomServer &s) {
            qCWarning(lcMedia).noquote()
                << "media connection of" << qstr(participant) << "failed:" << qstr(why) << "- dropped";
            s.removeParticipant(qstr(participant), "media connection failed");
        });
    };
    // Not posted like the others: it touches no member, and Qt's logging may be called from any
    // thread.
    callbacks.log = [](const std::string &line) { qCWarning(lcMedia).noquote() << qstr(line); };
    // The engine is made before the routes and the upgrade handler are set, so a request that
    // reaches them finds either a running engine or, after stop(), none.
    m_engine = factory(std::move(callbacks));

    m_server =
        new QWebSocketServer(QStringLiteral("devservice-media"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, &MediaRoomServer::onSignalConnection);
    dev.setUpgradeHandler("/livekit/rtc", [this](QTcpSocket *socket) { onUpgrade(socket); });
    // One handler serves all the control paths; controlRoute() tells them apart by path and
    // method.
    const auto control = [this](const DevService::Request &request) { return controlRoute(request); };
    dev.setHandler(kRoomsRoute, control);
    dev.setHandler(kFailuresRoute, control);
    dev.setHandler(kDataRoute, control);
    dev.setHandler(kKickRoute, control);
    dev.setHandler(kCloseRoute, control);
    dev.setHandler(kCutRoute, control);
    dev.setHandler(kParticipantsRoute, control);
    dev.setHandler(kParticipantsMuteRoute, control);
    dev.setHandler(kParticipantsLeaveRoute, control);
    dev.setHandler(kSpeakersRoute, control);
    // Lets a client ask over plain HTTP whether its token would be let in. It runs the same
    // refusalOf() as the upgrade, so both give the same reason for the same state.
    dev.setHandler(
        kValidateRoute, [this](const DevService::Request &request) -> std::optional<DevService::Reply> {
            const std::optional<QString> refusal = refusalOf(bearerOf(request.header("authorization")));
            if (refusal)
                return DevService::textReply(refusal->toUtf8(), "text/plain", 401);
            return DevService::textReply("success", "text/plain", 200);
        });
    // The single-connection protocol's paths: the client falls back to the classic ones.
    const auto notFound = [](const DevService::Request &) -> std::optional<DevService::Reply> {
        return DevService::textReply("404 page not found", "text/plain", 404);
    };
    dev.setHandler(QStringLiteral("livekit/rtc/v1"), notFound);
    dev.setHandler(QStringLiteral("livekit/rtc/v1/validate"), notFound);
    // Rights that change during a session are applied to those already in the room; refusalOf()
    // covers those who are still to join.
    connect(&MediaRights::of(dev), &MediaRights::roomChanged, this, &MediaRoomServer::applyRights);
    setSpeakerPeriod(kSpeakerPeriodMs);
}

MediaRoomServer::~MediaRoomServer()
{
    stop();
}

// Can be called more than once, and the destructor calls it too: the engine pointer is then null
// and the maps are empty, so the second run finds nothing to end.
void MediaRoomServer::stop()
{
    // The engine first: its thread is joined, so nothing more is posted, and what is still queued is
    // dropped (the posted calls check for the engine).
    m_engine.reset();
    // The sockets are aborted from a copy, after the maps are cleared. An abort can run
    // onSocketGone() at once, and that must find no participant, or it would start a departure
    // without an engine.
    const auto participants = m_participants;
    m_participants.clear();
    m_rooms.clear();
    for (const Participant &p : participants) {
        if (p.socket)
            p.socket->abort();
    }
    if (m_server)
        m_server->close();
}

int MediaRoomServer::livePipelines() const
{
    return m_engine ? m_engine->stats().livePipelines : 0;
}

// The one test of whether a token gets in, empty when it does. It checks the token itself first,
// then the failure switch, then the current rights, and the first refusal wins. It is asked at the
// validate route, at the upgrade and again once the handshake is done.
std::optional<QString> MediaRoomServer::refusalOf(const QByteArray &token) const
{
    const media_token::Checked checked = LiveEndpoints::of(m_dev).checkMediaToken(token);
    if (!checked.grant)
        return QStringLiteral("invalid token: ") + checked.refusal;
    // "*" among the refused identities turns everyone away, whatever else the set holds.
    if (m_refusedIdentities.contains(QStringLiteral("*")) ||
        m_refusedIdentities.contains(checked.grant->identity))
        return QStringLiteral("invalid token: join refused by the devservice");
    // A token outlives what it was handed out for: who was kicked, or whose meeting ended, is not let in.
    if (!MediaRights::of(m_dev).accessOf(checked.grant->room, checked.grant->identity).admitted)
        return QStringLiteral("invalid token: not admitted to the room");
    return std::nullopt;
}

// Vets a WebSocket request before the handshake, so that a refusal can still go out as a plain
// HTTP status: 404 for another path, 503 after stop(), 401 with the reason for a bad token. A
// request that passes is given to the WebSocket server and comes back in onSignalConnection().
void MediaRoomServer::onUpgrade(QTcpSocket *socket)
{
    // Peeked and not read: the WebSocket server parses the same request again in
    // handleConnection() and needs it whole.
    const QByteArray head = socket->peek(kMaxHead);
    const QList<QByteArray> lines = head.left(head.indexOf("\r\n\r\n")).split('\n');
    // The split at '\n' leaves a '\r' on each line, hence the trims. "GET /livekit/rtc?reconnect=1
    // HTTP/1.1" gives the target "/livekit/rtc?reconnect=1" and, cut at the '?', the path
    // "/livekit/rtc".
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray target = requestLine.value(1);
    const QByteArray path = target.left(target.indexOf('?') < 0 ? target.size() : target.indexOf('?'));
    if (path != "/livekit/rtc" && path != "/livekit/rtc/") {
        answerAndClose(socket, 404, "Not Found", "404 page not found");
        return;
    }
    if (!m_engine) {
        answerAndClose(socket, 503, "Service Unavailable", "the media room is stopped");
        return;
    }
    QByteArray authorization;
    for (const QByteArray &line : lines) {
        const int colon = line.indexOf(':');
        // Header names are compared in lower case, as HTTP treats them alike. The request line is
        // in this list too but does not match the name, and if the header is repeated the last one
        // counts.
        if (colon > 0 && line.left(colon).trimmed().toLower() == "authorization")
            authorization = line.mid(colon + 1);
    }
    const std::optional<QString> refusal = refusalOf(bearerOf(authorization));
    if (refusal) {
        // The token itself is never written out, only why it was refused.
        qCInfo(lcMedia).noquote() << "join refused:" << *refusal;
        answerAndClose(socket, 401, "Unauthorized", refusal->toUtf8());
        return;
    }
    // The parent is cleared first, so that the former owner does not delete a socket that now
    // belongs to the WebSocket server.
    socket->setParent(nullptr);
    m_server->handleConnection(socket);
}

// Takes every connection whose handshake is done and sends it one of four ways: closed for a bad
// token, aborted while the link is held down, answered as a resume, or joined to the room the
// token names.
void MediaRoomServer::onSignalConnection()
{
    while (QWebSocket *socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        const QByteArray token = bearerOf(socket->request().rawHeader("Authorization"));
        const media_token::Checked checked = LiveEndpoints::of(m_dev).checkMediaToken(token);
        // Checked again because the rights or the refused identities may have changed between the
        // upgrade request and the finished handshake. The grant is also needed here for the
        // identity, name and room, which the handshake does not carry over.
        if (!checked.grant || refusalOf(token)) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated);
            socket->deleteLater();
            continue;
        }
        // A link that is down (cut for a while) takes nothing through.
        if (const auto down = m_linkDownUntil.constFind(checked.grant->identity);
            down != m_linkDownUntil.constEnd() && !down->hasExpired()) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // reconnect=1 marks a client that wants to go on with its former session. No session is
        // resumed on a new socket, so it is told to join afresh or to give up.
        if (QUrlQuery(socket->request().url()).queryItemValue(QStringLiteral("reconnect")) ==
            QLatin1String("1"))
            answerResume(socket, checked.grant->identity, checked.grant->room);
        else
            join(socket, checked.grant->identity, checked.grant->name, checked.grant->room);
    }
}

// Answers a resume with a LeaveRequest and closes the socket without touching the room. When the
// identity has a kept place and its cut allowed a rejoin, the client is told to reconnect, and its
// next plain join takes the place back. In all other cases it is told to disconnect.
void MediaRoomServer::answerResume(QWebSocket *socket, const QString &identity, const QString &room)
{
    const Participant *p = findByIdentity(room, identity, QString());
    const bool rejoin = p && p->cut && p->rejoin;
    livekit::SignalResponse response;
    livekit::LeaveRequest *leave = response.mutable_leave();
    leave->set_can_reconnect(rejoin);
    leave->set_action(rejoin ? livekit::LeaveRequest::RECONNECT : livekit::LeaveRequest::DISCONNECT);
    if (!rejoin)
        leave->set_reason(livekit::SIGNAL_CLOSE);
    qCInfo(lcMedia).noquote() << identity << "tried to resume; told to" << (rejoin ? "rejoin" : "go");
    const std::string bytes = response.SerializeAsString();
    socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
    // Set up before close(), so the deletion cannot be missed; this socket was not tied to a
    // participant, and nothing else would delete it.
    connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    socket->close();
}

// Makes the room on first use. A caller must then add a member, because a room is erased only when
// removeParticipant() takes out its last one, so a room made and left empty would stay.
MediaRoomServer::Room &MediaRoomServer::roomNamed(const QString &name)
{
    auto roomIt = m_rooms.find(name);
    if (roomIt == m_rooms.end()) {
        Room room;
        room.sid = QStringLiteral("RM_%1").arg(++m_nextRoom);
        room.name = name;
        room.createdAtMs = nowMs();
        roomIt = m_rooms.insert(name, room);
    }
    return *roomIt;
}

// Puts a vetted client into its room. The steps have a fixed order: enter the participant, dismiss
// an older session of the same identity, attach the socket, send the join answer, and only then
// add it to the engine and forward the existing tracks. The client thus has its join answer before
// any offer or candidate for it is sent.
void MediaRoomServer::join(QWebSocket *socket, const QString &identity, const QString &name,
                           const QString &roomName)
{
    const auto roomIt = &roomNamed(roomName);
    Participant p;
    p.sid = QStringLiteral("PA_%1").arg(++m_nextParticipant);
    p.identity = identity;
    p.name = name;
    p.room = roomName;
    p.state = livekit::ParticipantInfo::JOINED;
    p.version = 1;
    p.joinedAtMs = nowMs();
    // Read once here and stored; later changes come in through applyRights() and
    // setPublishRight().
    p.canPublish = MediaRights::of(m_dev).accessOf(roomName, identity).publish;
    // A participant whose link went takes its kept place back: the same sid, the same place in the room,
    // so the others see it come back with new tracks instead of leaving and joining anew.
    Participant *kept = findByIdentity(roomName, identity, QString());
    // Only a place whose link is gone is taken back. A session still connected is replaced
    // instead: the newcomer gets its own sid and the older one is dismissed further down.
    const bool takesBack = kept && kept->cut && !kept->scripted;
    if (takesBack) {
        p.sid = kept->sid;
        // One above the kept version, so the update sent below counts as newer than what the
        // others last saw. For a place left at version 4 the newcomer starts at 5.
        p.version = kept->version + 1;
        p.joinedAtMs = kept->joinedAtMs;
        // The old entry goes, but its sid stays in the room's order, which is why only the other
        // branch appends. The departure timer still running for this sid finds a participant that
        // is not cut and does nothing.
        m_participants.remove(kept->sid);
    } else {
        roomIt->order.append(p.sid);
    }
    const QString sid = p.sid;
    m_participants.insert(sid, p);
    qCInfo(lcMedia).noquote() << identity << (takesBack ? "rejoined room" : "joined room") << roomName << "as"
                              << sid;
    // A second join of a connected identity takes its place: the first session is told why and closed.
    // The room stays: the newcomer is in it already (and hears nothing of this before its join answer).
    if (Participant *previous = findByIdentity(roomName, identity, sid)) {
        dismiss(previous->sid, livekit::DUPLICATE_IDENTITY, "duplicate identity");
    }
    // Set only now: until here send() finds no socket for the newcomer, so the update about its
    // dismissed predecessor is not sent to it ahead of the join answer.
    m_participants[sid].socket = socket;

    // The handlers capture the sid and not a pointer, because the participant may be removed while
    // its socket lives on; onSignal() and onSocketGone() look it up afresh.
    connect(socket, &QWebSocket::binaryMessageReceived, this,
            [this, sid](const QByteArray &bytes) { onSignal(sid, bytes); });
    // A client that leaves says so first (and is gone by then): a socket that goes while its participant is
    // still here is a lost link.
    connect(socket, &QWebSocket::disconnected, this, [this, sid, socket] {
        socket->deleteLater();
        onSocketGone(sid);
    });

    livekit::SignalResponse response;
    livekit::JoinResponse *joined = response.mutable_join();
    livekit::Room *room = joined->mutable_room();
    room->set_sid(str(roomIt->sid));
    room->set_name(str(roomIt->name));
    room->set_creation_time(roomIt->createdAtMs / 1000);
    room->set_creation_time_ms(roomIt->createdAtMs);
    // The order already includes the newcomer and also those whose link is lost but whose place is
    // kept, so a first joiner reads 1.
    room->set_num_participants(quint32(roomIt->order.size()));
    const Participant &self = m_participants[sid];
    fillInfo(joined->mutable_participant(), self);
    for (const QString &other : roomIt->order) {
        if (other != sid)
            fillInfo(joined->add_other_participants(), m_participants[other]);
    }
    joined->set_server_version(kServerVersion);
    // Both in seconds, so a client can miss two pings before it gives up. The pings are answered
    // in onSignal().
    joined->set_ping_interval(5);
    joined->set_ping_timeout(15);
    // The client is to bring up its publisher connection first, which fits connectionState(): it
    // is the publisher connection that makes a participant active.
    joined->set_subscriber_primary(false);
    joined->mutable_server_info()->set_version(kServerVersion);
    joined->mutable_server_info()->set_protocol(int(kProtocolVersion));
    send(self, response);
    // Reports go out only on a change: a newcomer is told who is speaking now.
    if (const auto speakers = m_speakers.find(roomName); speakers != m_speakers.end())
        sendSpeakers(self, speakers->second.active());

    // From here on the engine can report about this sid. Its callbacks are queued, so none of them
    // runs before join() has returned.
    m_engine->addParticipant(str(sid));
    if (takesBack) {
        // The tracks of the lost session are gone: the others learn so now, its new ones as they come.
        livekit::SignalResponse update;
        fillInfo(update.mutable_update()->add_participants(), self);
        for (Participant *o : othersInRoom(self))
            send(*o, update);
    }
    // What the others already publish is sent to the newcomer.
    for (Participant *other : othersInRoom(self)) {
        // Tracks that were requested but carry no stream yet are left out; trackArrived() forwards
        // them to everyone, the newcomer included, when they come.
        for (const Track &track : other->tracks) {
            if (track.arrived)
                forwardTo(*other, track, self);
        }
    }
}

// Turns one signal message of a client into engine calls or changes of the room. Messages from a
// sid no longer in the room are dropped at the top. That also covers the time after stop(), when
// the map is empty and the engine must not be used.
void MediaRoomServer::onSignal(const QString &sid, const QByteArray &bytes)
{
    Participant *p = find(sid);
    if (!p)
        return;
    livekit::SignalRequest request;
    if (!request.ParseFromArray(bytes.constData(), int(bytes.size()))) {
        qCWarning(lcMedia).noquote() << "unreadable signal message from" << p->identity;
        return;
    }
    switch (request.message_case()) {
    // The client offers on its publisher connection and answers on its subscriber one, so the
    // message kind alone settles the role.
    case livekit::SignalRequest::kOffer:
        m_engine->setRemoteDescription(str(sid), PeerRole::Publisher, "offer", request.offer().sdp());
        break;
    case livekit::SignalRequest::kAnswer:
        m_engine->setRemoteDescription(str(sid), PeerRole::Subscriber, "answer", request.answer().sdp());
        break;
    case livekit::SignalRequest::kTrickle: {
        // The client's text: read with the depth bound of every other outside input.
        const std::optional<Json> parsed =
            json_util::parse(QByteArray::fromStdString(request.trickle().candidateinit()));
        if (!parsed || !parsed->is_object()) {
            qCWarning(lcMedia).noquote() << "unreadable candidate from" << p->identity;
            break;
        }
        const Json &init = *parsed;
        IceCandidate candidate;
        candidate.candidate = init.value("candidate", std::string());
        candidate.sdpMid = init.value("sdpMid", std::string());
        const Json index = init.value("sdpMLineIndex", Json());
        candidate.mLineIndex = index.is_number_integer() ? index.get<int>() : 0;
        if (candidate.candidate.empty())
            break; // the end of the client's candidates
        const PeerRole role =
            request.trickle().target() == livekit::SUBSCRIBER ? PeerRole::Subscriber : PeerRole::Publisher;
        m_engine->addRemoteCandidate(str(sid), role, candidate);
        break;
    }
    case livekit::SignalRequest::kAddTrack:
        addTrack(*p, request);
        break;
    case livekit::SignalRequest::kMute:
        setMuted(*p, qstr(request.mute().sid()), request.mute().muted());
        break;
    case livekit::SignalRequest::kSubscription: {
        // The request can name tracks in a flat list, grouped by participant, or both. They are
        // joined into one list; a sid given twice does no harm, since setSubscribed() skips a
        // track already in the wanted state.
        QStringList sids;
        for (const std::string &trackSid : request.subscription().track_sids())
            sids.append(qstr(trackSid));
        for (const livekit::ParticipantTracks &tracks : request.subscription().participant_tracks()) {
            for (const std::string &trackSid : tracks.track_sids())
                sids.append(qstr(trackSid));
        }
        setSubscribed(*p, sids, request.subscription().subscribe());
        break;
    }
    // A client that says goodbye loses its place at once, with no departure time. `p` is dangling
    // after the removal and must not be used again in this case.
    case livekit::SignalRequest::kLeave:
        qCInfo(lcMedia).noquote() << p->identity << "left room" << p->room;
        removeParticipant(sid, "left");
        break;
    case livekit::SignalRequest::kPing: {
        livekit::SignalResponse response;
        response.set_pong(nowMs());
        send(*p, response);
        break;
    }
    // Gives the client's own timestamp back next to the server's, so that it can work out the
    // round trip without comparing clocks.
    case livekit::SignalRequest::kPingReq: {
        livekit::SignalResponse response;
        response.mutable_pong_resp()->set_last_ping_timestamp(request.ping_req().timestamp());
        response.mutable_pong_resp()->set_timestamp(nowMs());
        send(*p, response);
        break;
    }
    default:
        break; // layers, track settings, metadata and the rest: nothing to do for audio rooms on loopback
    }
}

// A socket closed without a leave message is taken for a broken link: the participant stays in the
// room, marked as cut, until it rejoins or its departure time runs out. Removals made by the
// server disconnect the socket's handlers first and so do not come here.
void MediaRoomServer::onSocketGone(const QString &sid)
{
    Participant *p = find(sid);
    if (!p)
        return;
    // Cleared first, because the socket is already marked for deletion and send() must not use it
    // any more.
    p->socket = nullptr;
    if (p->cut) {
        removeParticipant(sid, "signal connection closed");
        return;
    }
    qCInfo(lcMedia).noquote() << p->identity << "lost its signal link in room" << p->room;
    recordDeparture(*p, "lost its signal link");
    depart(*p, true);
}

// Takes a participant off the engine but keeps its entry and its place in the room for
// m_departureTimeoutMs. `rejoin` decides what answerResume() tells the client when it comes back.
void MediaRoomServer::depart(Participant &p, bool rejoin)
{
    // Before the tracks are cleared, since detachMedia() reads them to undo the forwardings.
    detachMedia(p, othersInRoom(p));
    // Its tracks carry nothing now; the others are told only when it departs or comes back.
    p.tracks.clear();
    p.cut = true;
    p.rejoin = rejoin;
    // Tells this loss from a later one of the same sid. If departure 4 is followed by a rejoin and
    // then by departure 5, the first timer finds 5 where it expects 4 and leaves the participant
    // its full second wait.
    const quint64 departure = ++m_departures;
    p.departure = departure;
    const QString sid = p.sid;
    QTimer::singleShot(m_departureTimeoutMs, this, [this, sid, departure] {
        const Participant *gone = find(sid);
        if (gone && gone->cut && gone->departure == departure)
            removeParticipant(sid, "departed after its link was lost", livekit::CONNECTION_TIMEOUT);
    });
}

// The one way out of a room, whether by leaving, kick, timeout or failure. It tells the others,
// closes the socket and ends the room with its last member. The sid is taken by value because
// callers pass the participant's own field, which dies when the entry is erased.
void MediaRoomServer::removeParticipant(QString sid, const char *why, int reason)
{
    auto it = m_participants.find(sid);
    if (it == m_participants.end())
        return;
    // The entry is copied and erased before anything is sent, so that nothing called from here can
    // still find the participant.
    Participant gone = *it;
    m_participants.erase(it);
    qCInfo(lcMedia).noquote() << gone.identity << "removed from room" << gone.room << "(" << why << ")";
    recordDeparture(gone, why);
    auto roomIt = m_rooms.find(gone.room);
    if (roomIt != m_rooms.end())
        roomIt->order.removeAll(sid);
    if (m_engine) {
        QList<Participant *> others;
        for (const QString &other : roomIt != m_rooms.end() ? roomIt->order : QList<QString>()) {
            if (Participant *o = find(other))
                others.append(o);
        }
        // A participant that was cut has been taken off the engine by depart() already.
        if (!gone.cut)
            detachMedia(gone, others);
        // The farewell update carries the new state, a higher version and no tracks, so the others
        // drop the participant and everything it published in one message.
        gone.state = livekit::ParticipantInfo::DISCONNECTED;
        gone.version += 1;
        gone.tracks.clear();
        livekit::SignalResponse response;
        livekit::ParticipantInfo *info = response.mutable_update()->add_participants();
        fillInfo(info, gone);
        info->set_disconnect_reason(livekit::DisconnectReason(reason));
        for (Participant *o : others)
            send(*o, response);
    }
    // Cutting the handlers keeps onSocketGone() from running for an orderly removal. It also
    // removes the handler that would have deleted the socket, which is why deleteLater() is called
    // here.
    if (gone.socket) {
        // The client reports its disconnect only once the signal socket is closed.
        disconnect(gone.socket, nullptr, this, nullptr);
        gone.socket->close();
        gone.socket->deleteLater();
    }
    // roomIt is still valid: nothing since the lookup has added or removed a room.
    if (roomIt != m_rooms.end() && roomIt->order.isEmpty()) {
        qCInfo(lcMedia).noquote() << "room" << roomIt->name << "ended";
        m_rooms.erase(roomIt);
    }
}

// Keeps the latest kDepartureRecords departures, the oldest giving way first. One participant can
// leave two entries: one when its link is lost and one when its place is finally given up.
void MediaRoomServer::recordDeparture(const Participant &p, const char *how)
{
    if (m_departureRecords.size() >= kDepartureRecords)
        m_departureRecords.removeFirst();
    m_departureRecords.append({p.room, p.identity, QString::fromLatin1(how)});
}

// Undoes the engine side from the outside in: first the forwardings to each receiver, then the
// tracks, then the participant itself. p.tracks must still be filled and the flags unchanged,
// because forwarded() uses them to tell which streams exist.
void MediaRoomServer::detachMedia(Participant &p, const QList<Participant *> &others)
{
    for (const Track &track : p.tracks) {
        for (Participant *o : others) {
            if (forwarded(track, *o))
                m_engine->unforward(str(track.sid), str(o->sid));
        }
        m_engine->dropTrack(str(p.sid), str(track.sid));
    }
    m_engine->removeParticipant(str(p.sid));
}

// Breaks a participant's link on purpose and returns why it could not. A full cut takes signal and
// media together and goes straight to depart() with the caller's `rejoin`. With signalOnly just
// the socket is dropped, and onSocketGone() does the rest as for a real loss, with rejoin allowed.
std::optional<QString> MediaRoomServer::cut(const QString &room, const QString &identity, bool rejoin,
                                            bool signalOnly, int forMs)
{
    if (!m_rooms.contains(room))
        return QStringLiteral("no such room");
    Participant *p = findByIdentity(room, identity, QString());
    if (!p || p->cut)
        return QStringLiteral("no such participant in the room");
    if (p->scripted)
        return QStringLiteral("a scripted participant has no link to cut");
    qCInfo(lcMedia).noquote() << identity << "had its" << (signalOnly ? "signal link" : "link")
                              << "cut in room" << room << "for" << forMs << "ms";
    // Until this time has passed, onSignalConnection() aborts each new connection of the identity,
    // in whatever room. A cut of 0 ms lifts an earlier block, so the client can come back at once.
    if (forMs > 0)
        m_linkDownUntil.insert(identity, QDeadlineTimer(forMs));
    else
        m_linkDownUntil.remove(identity);
    if (signalOnly && p->socket) {
        // The server finds the link lost as it would any other (no close frame), and keeps the place.
        p->socket->abort();
        return std::nullopt;
    }
    // The handlers go before the abort; otherwise onSocketGone() would depart the participant as
    // well, with rejoin set to true whatever was asked for here.
    if (p->socket) {
        disconnect(p->socket, nullptr, this, nullptr);
        p->socket->abort();
        p->socket->deleteLater();
        p->socket = nullptr;
    }
    depart(*p, rejoin);
    return std::nullopt;
}

// Registers a track the client is about to send and confirms it with its new sid. Nothing is
// forwarded or announced yet: the track counts as published only when the engine reports its
// stream and trackArrived() matches it by the client's cid.
void MediaRoomServer::addTrack(Participant &p, const livekit::SignalRequest &request)
{
    const livekit::AddTrackRequest &add = request.add_track();
    Track track;
    track.sid = QStringLiteral("TR_%1").arg(++m_nextTrack);
    track.cid = qstr(add.cid());
    track.name = qstr(add.name());
    track.type = add.type();
    track.source = add.source();
    track.muted = add.muted();
    track.width = add.width();
    track.height = add.height();
    // Without the right to publish the track is taken but forwarded to nobody (and heard by nobody).
    track.withheld = !p.canPublish;
    p.tracks.append(track);
    livekit::SignalResponse response;
    livekit::TrackPublishedResponse *published = response.mutable_track_published();
    published->set_cid(add.cid());
    livekit::TrackInfo *info = published->mutable_track();
    info->set_sid(str(track.sid));
    info->set_type(livekit::TrackType(track.type));
    info->set_source(livekit::TrackSource(track.source));
    info->set_name(add.name());
    // A withheld track is shown as muted, here and in fillInfo(), so the clients see it as a track
    // from which nothing is to be expected.
    info->set_muted(track.muted || track.withheld);
    info->set_width(track.width);
    info->set_height(track.height);
    info->set_mime_type(track.type == livekit::AUDIO ? "audio/opus" : "video/vp8");
    send(p, response);
    // Tells the engine which sid belongs to the stream the client names by cid; later calls for
    // the track use the sid.
    m_engine->acceptTrack(str(p.sid), str(track.cid), str(track.sid));
}

// Keeps the streams in place and only closes or opens them for each receiver, so an unmute needs
// no new negotiation. Used for clients and, through muteScripted(), for scripted participants.
void MediaRoomServer::setMuted(Participant &p, const QString &trackSid, bool muted)
{
    for (Track &track : p.tracks) {
        // A track already in the wanted state is skipped, so a repeated mute does not raise the
        // version or send updates.
        if (track.sid != trackSid || track.muted == muted)
            continue;
        track.muted = muted;
        for (Participant *o : othersInRoom(p)) {
            if (forwarded(track, *o))
                m_engine->setForwardOpen(str(track.sid), str(o->sid), !muted);
        }
        announce(p);
    }
}

// Records what the subscriber wants by track sid and then adjusts the streams that are running. A
// track that has not arrived is just noted: when it comes, forwardTo() asks forwarded(), which
// reads the same set.
void MediaRoomServer::setSubscribed(Participant &p, const QStringList &trackSids, bool subscribe)
{
    // Not a valve: the client drops a track it unsubscribed and takes it up again only as a new stream, so
    // the stream goes from its subscriber connection and comes back as a new m-line.
    for (const QString &trackSid : trackSids) {
        // Skips what is already so: a subscribe (true) for a sid not in the set compares true with
        // true and goes on to the next.
        if (subscribe == !p.unsubscribed.contains(trackSid))
            continue;
        if (subscribe)
            p.unsubscribed.remove(trackSid);
        else
            p.unsubscribed.insert(trackSid);
        // The set is changed before this loop, because forwardTo() checks it and would refuse a
        // track still listed as unsubscribed.
        for (Participant *o : othersInRoom(p)) {
            for (const Track &track : o->tracks) {
                if (track.sid != trackSid || !track.arrived)
                    continue;
                if (subscribe)
                    forwardTo(*o, track, p);
                else
                    m_engine->unforward(str(track.sid), str(p.sid));
            }
        }
    }
}

// Whether a track's stream is, or should be, on a receiver's connection. It is worked out from the
// flags and stored nowhere, so code that changes a flag must ask before the change when it takes a
// stream away and after it when it adds one.
bool MediaRoomServer::forwarded(const Track &track, const Participant &to) const
{
    return track.arrived && !track.withheld && (track.type == livekit::AUDIO || track.type == livekit::VIDEO) &&
           !to.scripted && !to.unsubscribed.contains(track.sid);
}

void MediaRoomServer::forwardTo(const Participant &owner, const Track &track, const Participant &to)
{
    // Audio and camera video (VP8, one layer), re-paid by the engine without decoding.
    if (!forwarded(track, to))
        return;
    // The stream id joins the owner's and the track's sid, for example "PA_3|TR_7", so the
    // receiver can tell whose track a new stream is.
    m_engine->forward(str(track.sid), str(to.sid), str(owner.sid + QLatin1Char('|') + track.sid));
    // A forwarding made for a track that is already muted is closed at once, so that a late joiner
    // gets the same silence as those who were there when it was muted.
    if (track.muted)
        m_engine->setForwardOpen(str(track.sid), str(to.sid), false);
}

// The engine has a stream for a track: this is when the track becomes public. It is sent to the
// others in the room and then announced with them as receivers.
void MediaRoomServer::trackArrived(const QString &sid, const QString &cid, const QString &kind)
{
    Participant *p = find(sid);
    if (!p)
        return;
    for (Track &track : p->tracks) {
        // Tracks that have arrived are passed over, so if a cid is used twice the second stream
        // goes to the request still waiting.
        if (track.cid != cid || track.arrived)
            continue;
        // Must be set before forwardTo() and announce(), as both leave out a track that has not
        // arrived.
        track.arrived = true;
        qCInfo(lcMedia).noquote() << p->identity << "publishes" << kind << track.sid;
        for (Participant *o : othersInRoom(*p))
            forwardTo(*p, track, *o);
        announce(*p);
        return;
    }
    qCInfo(lcMedia).noquote() << "a stream of" << p->identity << "with no track request was dropped";
}

// The reverse of trackArrived(): takes the track off the receivers and the engine, confirms the
// end to its publisher and tells the others.
void MediaRoomServer::trackGone(const QString &sid, const QString &cid)
{
    Participant *p = find(sid);
    if (!p)
        return;
    for (qsizetype i = 0; i < p->tracks.size(); ++i) {
        // A copy, since the entry is removed next while its sid and flags are still needed. With
        // the entry gone first, the update sent by announce() no longer lists the track.
        const Track track = p->tracks[i];
        if (track.cid != cid)
            continue;
        p->tracks.removeAt(i);
        for (Participant *o : othersInRoom(*p)) {
            if (forwarded(track, *o))
                m_engine->unforward(str(track.sid), str(o->sid));
        }
        m_engine->dropTrack(str(sid), str(track.sid));
        livekit::SignalResponse response;
        response.mutable_track_unpublished()->set_track_sid(str(track.sid));
        send(*p, response);
        announce(*p);
        return;
    }
}

// Passes on a data packet from a client. Only user packets are relayed; the other kinds go into
// the record with no receivers. A packet that cannot be parsed is dropped without a record.
void MediaRoomServer::relayData(const QString &sid, bool reliable, const std::string &bytes)
{
    Participant *p = find(sid);
    if (!p)
        return;
    livekit::DataPacket packet;
    if (!packet.ParseFromString(bytes))
        return;
    // The sender is the connection it came on, whatever the packet claims.
    packet.set_participant_identity(str(p->identity));
    packet.set_participant_sid(str(p->sid));
    if (!packet.has_user()) {
        // Speaker reports, chat, calls and streams of other kinds are the server's to make, not a client's.
        recordData(p->room, {p->identity,
                             {},
                             qstr(dataKindName(packet)),
                             QString(),
                             reliable,
                             QByteArray(bytes.data(), qsizetype(bytes.size()))});
        return;
    }
    // Destinations can stand in the packet or in its user part; both lists are merged. When both
    // are empty the set stays empty, which deliverData() reads as "everyone".
    QSet<QString> to;
    for (const std::string &identity : packet.destination_identities())
        to.insert(qstr(identity));
    packet.mutable_user()->set_participant_sid(str(p->sid));
    packet.mutable_user()->set_participant_identity(str(p->identity));
    for (const std::string &identity : packet.user().destination_identities())
        to.insert(qstr(identity));
    deliverData(p->room, p, packet, reliable, to);
}

// Sends a user packet to the chosen members of a room and records who got it. The sender and those
// with a lost link are left out. A null sender stands for the server itself, and then nobody is
// skipped as the sender.
void MediaRoomServer::deliverData(const QString &room, const Participant *sender,
                                  const livekit::DataPacket &packet, bool reliable, const QSet<QString> &to)
{
    const std::string bytes = packet.SerializeAsString();
    QStringList delivered;
    const auto roomIt = m_rooms.constFind(room);
    for (const QString &sid : roomIt == m_rooms.constEnd() ? QList<QString>() : roomIt->order) {
        const Participant *o = find(sid);
        if (!o || o == sender || o->cut || (!to.isEmpty() && !to.contains(o->identity)))
            continue;
        // A scripted participant has no connection: what is meant for it is only recorded.
        if (!o->scripted)
            m_engine->sendData(str(o->sid), reliable, bytes);
        delivered.append(o->identity);
    }
    // The record holds the bare payload and not the serialized packet, unlike the records
    // relayData() makes of the kinds it does not pass on.
    const std::string &payload = packet.user().payload();
    recordData(room, {sender ? sender->identity : QString(), delivered, QStringLiteral("user"),
                      qstr(packet.user().topic()), reliable, QByteArray(payload.data(), qsizetype(payload.size()))});
}

// Appends to a room's data record within three limits: rooms kept, records per room and size per
// room. The oldest is dropped first in each case.
void MediaRoomServer::recordData(const QString &room, DataRecord record)
{
    // The same measure is used when a record is added and when it goes, so kept.bytes falls back
    // to exactly 0 when the last record leaves.
    const auto bytesOf = [](const DataRecord &r) {
        qsizetype n = r.payload.size() + r.from.size() + r.topic.size() + r.kind.size();
        for (const QString &identity : r.to)
            n += identity.size();
        return n;
    };
    if (!m_data.contains(room)) {
        // A room more than the record keeps: the records of the room recorded first go.
        if (m_dataRooms.size() >= kDataRooms)
            m_data.remove(m_dataRooms.takeFirst());
        m_dataRooms.append(room);
    }
    RoomData &kept = m_data[room];
    kept.bytes += bytesOf(record);
    kept.records.append(std::move(record));
    // Several old records may have to go for one large new one. A record that is over the size
    // limit by itself pushes out all the others and then itself, and the loop ends with an empty
    // list.
    while (kept.records.size() > kDataRecordsPerRoom || kept.bytes > kDataBytesPerRoom) {
        kept.bytes -= bytesOf(kept.records.first());
        kept.records.removeFirst();
    }
}

// Sends data on behalf of the server or of a scripted participant, as described by a control body,
// and returns why it could not. All fields are checked before anything is sent. The room must
// exist, which also means the engine does, since stop() clears the rooms.
std::optional<QString> MediaRoomServer::sendServerData(const Json &body)
{
    if (!body.is_object())
        return QStringLiteral("a JSON object is expected");
    const QString room = textOf(body, "room");
    if (!m_rooms.contains(room))
        return QStringLiteral("no such room");
    const Participant *sender = nullptr;
    // Only a scripted participant can be spoken for. Without "from" the sender stays null and the
    // packet names no participant.
    if (body.contains("from")) {
        sender = findByIdentity(room, textOf(body, "from"), QString());
        if (!sender || !sender->scripted)
            return QStringLiteral("from names no scripted participant in the room");
    }
    QByteArray payload;
    // If both payload forms are given, the base64 one counts. It is decoded strictly: a single
    // wrong character refuses the request instead of being skipped.
    if (body.contains("payloadBase64")) {
        if (!body["payloadBase64"].is_string())
            return QStringLiteral("payloadBase64 is not text");
        const auto decoded = QByteArray::fromBase64Encoding(
            QByteArray::fromStdString(body["payloadBase64"].get<std::string>()),
            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return QStringLiteral("payloadBase64 is not base64");
        payload = *decoded;
    } else if (body.contains("payload") && body["payload"].is_string()) {
        payload = QByteArray::fromStdString(body["payload"].get<std::string>());
    } else {
        return QStringLiteral("payload or payloadBase64 is needed");
    }
    // Defaults: no topic, reliable, and an empty list of receivers, which means the whole room.
    const Json topic = body.value("topic", Json());
    const Json reliable = body.value("reliable", Json(true));
    const Json to = body.value("to", Json::array());
    if ((!topic.is_null() && !topic.is_string()) || !reliable.is_boolean() || !to.is_array())
        return QStringLiteral("topic is text, reliable true or false, to a list of identities");
    QSet<QString> destinations;
    for (const Json &identity : to) {
        if (!identity.is_string())
            return QStringLiteral("topic is text, reliable true or false, to a list of identities");
        destinations.insert(qstr(identity.get<std::string>()));
    }
    livekit::DataPacket packet;
    packet.set_kind(reliable.get<bool>() ? livekit::DataPacket::RELIABLE : livekit::DataPacket::LOSSY);
    livekit::UserPacket *user = packet.mutable_user();
    user->set_payload(payload.toStdString());
    if (topic.is_string())
        user->set_topic(topic.get<std::string>());
    for (const QString &identity : destinations)
        packet.add_destination_identities(str(identity));
    if (sender) {
        packet.set_participant_identity(str(sender->identity));
        packet.set_participant_sid(str(sender->sid));
        user->set_participant_identity(str(sender->identity));
        user->set_participant_sid(str(sender->sid));
    }
    deliverData(room, sender, packet, reliable.get<bool>(), destinations);
    return std::nullopt;
}

// The record of a room, oldest first; an unknown room gives an empty list. The end of a room does
// not clear its record, so it can be read afterwards.
Json MediaRoomServer::dataLog(const QString &room) const
{
    Json list = Json::array();
    for (const DataRecord &r : m_data.value(room).records) {
        Json to = Json::array();
        for (const QString &identity : r.to)
            to.push_back(str(identity));
        // "from" is null for what the server sent, since deliverData() stores an empty sender for
        // it. The payload goes out as base64 because it can hold bytes that are not valid text.
        list.push_back({{"from", r.from.isEmpty() ? Json() : Json(str(r.from))},
                        {"to", to},
                        {"kind", str(r.kind)},
                        {"topic", str(r.topic)},
                        {"reliable", r.reliable},
                        {"size", r.payload.size()},
                        {"payloadBase64", r.payload.toBase64().toStdString()}});
    }
    return list;
}

// Keeps the last state the engine reported for each of the two connections, for the log and for
// rooms().
void MediaRoomServer::connectionState(const QString &sid, PeerRole role, const QString &state)
{
    Participant *p = find(sid);
    if (!p)
        return;
    (role == PeerRole::Publisher ? p->publisherState : p->subscriberState) = state;
    qCInfo(lcMedia).noquote() << p->identity << roleName(role) << "connection" << state;
    // Joined means the signal link is up; active means that media can flow, which is taken from
    // the publisher connection. It is announced once: when the connection drops later, p->state
    // stays as it is.
    if (role == PeerRole::Publisher && state == QLatin1String("connected") &&
        p->state != livekit::ParticipantInfo::ACTIVE) {
        p->state = livekit::ParticipantInfo::ACTIVE;
        announce(*p);
    }
}

// Removes a participant and tells it why. The reason goes out twice: in the leave message to the
// participant, and in the update that removeParticipant() sends to the others.
void MediaRoomServer::dismiss(const QString &sid, int reason, const char *why)
{
    Participant *p = find(sid);
    if (!p)
        return;
    livekit::SignalResponse leave;
    leave.mutable_leave()->set_can_reconnect(false);
    leave.mutable_leave()->set_reason(livekit::DisconnectReason(reason));
    leave.mutable_leave()->set_action(livekit::LeaveRequest::DISCONNECT);
    // Before the removal, which closes the socket; for a scripted or cut participant there is no
    // socket and this does nothing.
    send(*p, leave);
    removeParticipant(sid, why, reason);
}

// Puts a participant out of the room, scripted ones and kept places included. MediaRights is not
// changed, so the identity can join again for as long as refusalOf() accepts it.
std::optional<QString> MediaRoomServer::kick(const QString &room, const QString &identity)
{
    if (!m_rooms.contains(room))
        return QStringLiteral("no such room");
    const Participant *p = findByIdentity(room, identity, QString());
    if (!p)
        return QStringLiteral("no such participant in the room");
    dismiss(p->sid, livekit::PARTICIPANT_REMOVED, "removed by the server");
    return std::nullopt;
}

// Dismisses the members one by one, over a copy of the order: each dismissal edits the room's own
// list, and the last one erases the room that `it` points to.
std::optional<QString> MediaRoomServer::closeRoom(const QString &room)
{
    const auto it = m_rooms.constFind(room);
    if (it == m_rooms.constEnd())
        return QStringLiteral("no such room");
    // The last one's leaving ends the room.
    const QList<QString> order = it->order;
    for (const QString &sid : order)
        dismiss(sid, livekit::ROOM_DELETED, "room closed by the server");
    return std::nullopt;
}

// Brings a running room into line with the current rights: an ended meeting closes the room, a
// participant no longer admitted is dismissed, and the others get their present right to publish.
// Scripted participants are not checked one by one but go with the room when it closes. A name
// with no open room is ignored.
void MediaRoomServer::applyRights(const QString &roomName)
{
    const auto it = m_rooms.constFind(roomName);
    if (it == m_rooms.constEnd())
        return;
    const MediaRights &rights = MediaRights::of(m_dev);
    // A copy, because a dismissal shortens the room's list and can erase the room. The loop looks
    // each sid up again for the same reason.
    const QList<QString> order = it->order;
    for (const QString &sid : order) {
        Participant *p = find(sid);
        if (!p || p->scripted)
            continue;
        const MediaRights::Access access = rights.accessOf(roomName, p->identity);
        // The first member whose access says "ended" settles it for the whole room, so there is
        // nothing left to do for the rest.
        if (access.ended) {
            qCInfo(lcMedia).noquote() << "room" << roomName << "is over: closed";
            closeRoom(roomName);
            return;
        }
        if (!access.admitted) {
            dismiss(sid, livekit::PARTICIPANT_REMOVED, "no longer admitted");
            continue;
        }
        setPublishRight(*p, access.publish);
    }
}

// Grants or withdraws the right to publish during a session. The tracks stay registered and are
// only withheld, so a later grant can bring them back without a new request from the client.
void MediaRoomServer::setPublishRight(Participant &p, bool allowed)
{
    if (p.canPublish == allowed)
        return;
    p.canPublish = allowed;
    qCInfo(lcMedia).noquote() << p.identity << (allowed ? "may publish" : "may no longer publish") << "in room"
                              << p.room;
    const QList<Participant *> others = othersInRoom(p);
    for (Track &track : p.tracks) {
        // withheld is the opposite of the right: when the right is granted, a track that is not
        // withheld needs nothing, and the same holds the other way round.
        if (track.withheld == !allowed)
            continue;
        if (!allowed) {
            // Taken off every receiver's connection, as an unsubscription is; a new grant brings it back as
            // a new stream, the only way a client takes a track up again.
            for (Participant *o : others) {
                if (forwarded(track, *o))
                    m_engine->unforward(str(track.sid), str(o->sid));
            }
            track.withheld = true;
        } else {
            // Cleared before forwardTo(), which refuses a withheld track. In the other branch the
            // flag is set after the streams are taken off, because forwarded() would deny that
            // they exist.
            track.withheld = false;
            for (Participant *o : others)
                forwardTo(p, track, *o);
        }
    }
    // Everyone hears of the new permission, the participant itself included.
    announce(p);
    livekit::SignalResponse own;
    fillInfo(own.mutable_update()->add_participants(), p);
    send(p, own);
}

// Having no socket is a normal state and not an error: scripted and cut participants have none,
// nor does a newcomer in the first steps of join(). The message is then dropped and not kept for
// later.
void MediaRoomServer::send(const Participant &p, const livekit::SignalResponse &response)
{
    if (!p.socket)
        return;
    const std::string bytes = response.SerializeAsString();
    p.socket->sendBinaryMessage(QByteArray(bytes.data(), qsizetype(bytes.size())));
}

// Builds the picture of a participant that clients get, both in the join answer and in updates. It
// lists the tracks whose stream has arrived, so a track merely requested stays hidden from the
// others.
void MediaRoomServer::fillInfo(livekit::ParticipantInfo *info, const Participant &p) const
{
    info->set_sid(str(p.sid));
    info->set_identity(str(p.identity));
    info->set_name(str(p.name));
    info->set_state(livekit::ParticipantInfo::State(p.state));
    // Whole seconds next to the exact milliseconds: 1700000000123 gives 1700000000 here.
    info->set_joined_at(p.joinedAtMs / 1000);
    info->set_joined_at_ms(p.joinedAtMs);
    info->set_version(p.version);
    info->set_kind(livekit::ParticipantInfo::STANDARD);
    livekit::ParticipantPermission *permission = info->mutable_permission();
    permission->set_can_subscribe(true);
    permission->set_can_publish(p.canPublish);
    permission->set_can_publish_data(true);
    bool publisher = false;
    for (const Track &track : p.tracks) {
        if (!track.arrived)
            continue;
        publisher = true;
        livekit::TrackInfo *t = info->add_tracks();
        t->set_sid(str(track.sid));
        t->set_type(livekit::TrackType(track.type));
        t->set_source(livekit::TrackSource(track.source));
        t->set_name(str(track.name));
        t->set_muted(track.muted || track.withheld);
        t->set_width(track.width);
        t->set_height(track.height);
        t->set_mime_type(track.type == livekit::AUDIO ? "audio/opus" : "video/vp8");
    }
    info->set_is_publisher(publisher);
}

// Sends the others the participant's whole current state, after the change has been made. The
// version goes up first, so each update is newer than the last. The participant itself is not
// told; setPublishRight() does that separately.
void MediaRoomServer::announce(Participant &p)
{
    p.version += 1;
    livekit::SignalResponse response;
    fillInfo(response.mutable_update()->add_participants(), p);
    for (Participant *o : othersInRoom(p))
        send(*o, response);
}

// The other members in join order. The pointers lead into m_participants, so one is dangling as
// soon as its entry is erased; use the list before anyone is removed.
QList<MediaRoomServer::Participant *> MediaRoomServer::othersInRoom(const Participant &p)
{
    QList<Participant *> others;
    const auto roomIt = m_rooms.constFind(p.room);
    if (roomIt == m_rooms.constEnd())
        return others;
    for (const QString &sid : roomIt->order) {
        if (sid == p.sid)
            continue;
        if (Participant *o = find(sid))
            others.append(o);
    }
    return others;
}

MediaRoomServer::Participant *MediaRoomServer::find(const QString &sid)
{
    auto it = m_participants.find(sid);
    return it == m_participants.end() ? nullptr : &*it;
}

// `except` names a sid to pass over; join() uses it to find an older session of the same identity
// next to the newcomer's own. Apart from that moment an identity is in a room once, because join()
// and addScripted() both see to it.
MediaRoomServer::Participant *MediaRoomServer::findByIdentity(const QString &room, const QString &identity,
                                                              const QString &except)
{
    for (Participant &p : m_participants) {
        if (p.room == room && p.identity == identity && p.sid != except)
            return &p;
    }
    return nullptr;
}

// The full state for the control route: each room with its members, their tracks and what is
// forwarded to them. The room data comes from this object and the packet counts from one snapshot
// of the engine, matched by sid.
Json MediaRoomServer::rooms() const
{
    const devservice::media::EngineStats stats =
        m_engine ? m_engine->stats() : devservice::media::EngineStats();
    QList<Room> rooms = m_rooms.values();
    // Sorted by age, with the sid deciding between rooms made in the same millisecond, so that the
    // list does not depend on the order of the container.
    std::sort(rooms.begin(), rooms.end(), [](const Room &a, const Room &b) {
        return a.createdAtMs < b.createdAtMs || (a.createdAtMs == b.createdAtMs && a.sid < b.sid);
    });
    Json list = Json::array();
    for (const Room &room : rooms) {
        Json participants = Json::array();
        for (const QString &sid : room.order) {
            const Participant &p = m_participants[sid];
            Json tracks = Json::array();
            for (const Track &track : p.tracks) {
                // Stays 0 for a track the engine does not list, such as one that was requested but
                // has no stream yet.
                std::uint64_t packetsIn = 0;
                for (const auto &t : stats.tracks) {
                    if (t.trackSid == str(track.sid))
                        packetsIn = t.packetsIn;
                }
                tracks.push_back({{"sid", str(track.sid)},
                                  {"cid", str(track.cid)},
                                  {"kind", track.type == livekit::AUDIO ? "audio" : "video"},
                                  {"source", sourceName(track.source)},
                                  {"muted", track.muted},
                                  {"withheld", track.withheld},
                                  {"published", track.arrived},
                                  {"packetsIn", packetsIn}});
            }
            Json forwarding = Json::array();
            for (const auto &f : stats.forwardings) {
                if (f.to == str(sid))
                    forwarding.push_back(
                        {{"trackSid", f.trackSid}, {"open", f.open}, {"packetsOut", f.packetsOut}});
            }
            participants.push_back({{"identity", str(p.identity)},
                                    {"name", str(p.name)},
                                    {"sid", str(p.sid)},
                                    {"state", stateName(p.state)},
                                    {"publisher", str(p.publisherState)},
                                    {"subscriber", str(p.subscriberState)},
                                    {"cut", p.cut},
                                    {"scripted", p.scripted},
                                    {"canPublish", p.canPublish},
                                    {"tracks", tracks},
                                    {"forwarding", forwarding}});
        }
        list.push_back({{"room", str(room.name)}, {"sid", str(room.sid)}, {"participants", participants}});
    }
    return list;
}

// Applies each switch it recognises and returns whether there was one. A value of the wrong type
// or range is passed over like an absent one, so a body with nothing usable gives false.
bool MediaRoomServer::setFailures(const Json &switches)
{
    if (!switches.is_object())
        return false;
    bool applied = false;
    // Done before refuseJoin is read, so one body can replace the list: with "7" and "8" refused,
    // a reset together with refuseJoin "9" leaves only "9". The departure time is not reset.
    if (switches.value("reset", false) == true) {
        m_refusedIdentities.clear();
        applied = true;
    }
    const Json departure = switches.value("departureTimeoutMs", Json());
    // From 0 to one hour in milliseconds. It counts for departures that begin from now on; a timer
    // already running keeps its time.
    if (departure.is_number_integer() && departure.get<std::int64_t>() >= 0 &&
        departure.get<std::int64_t>() <= 3'600'000) {
        m_departureTimeoutMs = departure.get<int>();
        applied = true;
    }
    const Json refuse = switches.value("refuseJoin", Json());
    if (refuse.is_string() && !refuse.get<std::string>().empty()) {
        m_refusedIdentities.insert(qstr(refuse.get<std::string>()));
        applied = true;
    }
    return applied;
}

// Serves the control paths by path and method. Each branch checks the types in the body, calls one
// method and turns the reason it returns, if there is one, into a refusal. A known path with the
// wrong method falls through to the last line.
std::optional<DevService::Reply> MediaRoomServer::controlRoute(const DevService::Request &request)
{
    // The same rule as the other control routes: loopback clients only.
    if (!request.peer.isLoopback())
        return DevService::textReply("forbidden", "text/plain", 403);
    if (request.path == kRoomsRoute && request.method == "GET")
        return controlReply(rooms());
    if (request.path == kFailuresRoute && request.method == "POST") {
        if (!setFailures(request.json.value_or(Json())))
            return DevService::plainReply(kBadRequest, nullptr, QStringLiteral("no failure switch named"));
        // Answers with the whole list as it now stands, sorted because the set has no order of its
        // own.
        QStringList refused(m_refusedIdentities.begin(), m_refusedIdentities.end());
        refused.sort();
        Json list = Json::array();
        for (const QString &identity : refused)
            list.push_back(str(identity));
        return controlReply({{"refused", list}});
    }
    if (request.path == kCutRoute && request.method == "POST") {
        const Json body = request.json.value_or(Json());
        const Json rejoin = body.is_object() ? body.value("rejoin", Json()) : Json();
        if (!rejoin.is_boolean())
            return DevService::plainReply(kBadRequest, nullptr, QStringLiteral("rejoin is true or false"));
        // `body` is known to be an object here: otherwise `rejoin` would have been null and the
        // request refused above.
        const Json signalOnly = body.value("signalOnly", Json(false));
        const Json forMs = body.value("forMs", Json(0));
        if (!signalOnly.is_boolean() || !forMs.is_number_integer() || forMs.get<std::int64_t>() < 0 ||
            forMs.get<std::int64_t>() > 600'000)
            return DevService::plainReply(kBadRequest, nullptr,
                                          QStringLiteral("signalOnly is true or false, forMs 0-600000"));
        if (const auto refusal = cut(textOf(body, "room"), textOf(body, "identity"), rejoin.get<bool>(),
                                     signalOnly.get<bool>(), forMs.get<int>()))
            return DevService::plainReply(kBadRequest, nullptr, *refusal);
        return controlReply(nullptr);
    }
    if ((request.path == kKickRoute || request.path == kCloseRoute) && request.method == "POST") {
        const Json body = request.json.value_or(Json());
        const std::optional<QString> refusal = request.path == kKickRoute
                                                   ? kick(textOf(body, "room"), textOf(body, "identity"))
                                                   : closeRoom(textOf(body, "room"));
        if (refusal)
            return DevService::plainReply(kBadRequest, nullptr, *refusal);
        return controlReply(nullptr);
    }
    if (request.method == "POST" &&
        (request.path == kParticipantsRoute || request.path == kParticipantsMuteRoute ||
         request.path == kParticipantsLeaveRoute || request.path == kSpeakersRoute)) {
        const Json body = request.json.value_or(Json());
        std::optional<QString> refusal;
        if (request.path == kParticipantsRoute) {
            const auto scripted = scriptedOf(body);
            refusal = std::holds_alternative<QString>(scripted) ? std::get<QString>(scripted)
                                                                : addScripted(std::get<Scripted>(scripted));
        } else if (request.path == kParticipantsMuteRoute) {
            const Json muted = body.is_object() ? body.value("muted", Json()) : Json();
            refusal = muted.is_boolean() ? muteScripted(textOf(body, "room"), textOf(body, "identity"),
                                                        textOf(body, "kind"), muted.get<bool>())
                                         : QStringLiteral("muted is true or false");
        } else if (request.path == kParticipantsLeaveRoute) {
            refusal = removeScripted(textOf(body, "room"), textOf(body, "identity"));
        } else {
            // The speakers are checked one by one and collected first; nothing reaches the room
            // unless the whole list is good. An empty list is accepted and scripts a silence.
            QList<QPair<QString, double>> levels;
            const Json speakers = body.is_object() ? body.value("speakers", Json()) : Json();
            // Absent gives 0 and out of range gives none. Both are refused below, so *ms is read
            // only when it is at least 1.
            const auto ms = body.is_object() ? boundedInt(body, "ms", 1, 600'000, 0) : std::nullopt;
            if (!speakers.is_array() || !ms || *ms == 0)
                refusal = QStringLiteral("speakers is a list of {identity, level}, ms from 1 to 600000");
            for (const Json &speaker : speakers.is_array() ? speakers : Json::array()) {
                const Json level = speaker.is_object() ? speaker.value("level", Json()) : Json();
                if (!level.is_number() || level.get<double>() < 0 || level.get<double>() > 1 ||
                    textOf(speaker, "identity").isEmpty()) {
                    refusal = QStringLiteral("each speaker is {identity, level from 0 to 1}");
                    break;
                }
                levels.append({textOf(speaker, "identity"), level.get<double>()});
            }
            if (!refusal)
                refusal = scriptSpeakers(textOf(body, "room"), levels, *ms);
        }
        if (refusal)
            return refusedReply(*refusal);
        return controlReply(nullptr);
    }
    if (request.path == kDataRoute && request.method == "GET")
        return controlReply(
            dataLog(request.query.queryItemValue(QStringLiteral("room"), QUrl::FullyDecoded)));
    if (request.path == kDataRoute && request.method == "POST") {
        if (const std::optional<QString> refusal = sendServerData(request.json.value_or(Json())))
            return DevService::plainReply(kBadRequest, nullptr, *refusal);
        return controlReply(nullptr);
    }
    return DevService::plainReply(kBadRequest, nullptr, QStringLiteral("unknown control request"));
}

// Starts, changes or stops the regular speaker report; the timer is made on first use. A period of
// 0 or less stops it but leaves m_speakerPeriodMs at its last value, by which scriptSpeakers()
// divides.
void MediaRoomServer::setSpeakerPeriod(int ms)
{
    if (!m_speakerTimer) {
        m_speakerTimer = new QTimer(this);
        connect(m_speakerTimer, &QTimer::timeout, this, &MediaRoomServer::reportSpeakers);
    }
    if (ms > 0) {
        m_speakerPeriodMs = ms;
        m_speakerTimer->start(ms);
    } else
        m_speakerTimer->stop();
}

// One round of speaker reports: takes the level of every member from the engine or from a script,
// lets the room's SpeakerReporter decide what changed, and sends the result to all members of the
// room.
void MediaRoomServer::reportSpeakers()
{
    // Drops the reporters of rooms that have ended, before the early return, so that they go even
    // when no room is left.
    std::erase_if(m_speakers, [this](const auto &entry) { return !m_rooms.contains(entry.first); });
    if (!m_engine || m_rooms.isEmpty())
        return;
    const devservice::media::EngineStats stats = m_engine->stats();
    // The engine lists levels by track; indexed by sid here because every member's tracks are
    // looked up in each round.
    QHash<QString, double> levelOfTrack;
    for (const auto &track : stats.tracks)
        levelOfTrack.insert(qstr(track.trackSid), track.level);
    for (Room &room : m_rooms) {
        std::map<std::string, double> levels;
        QList<const Participant *> members;
        for (const QString &sid : room.order) {
            const Participant *p = find(sid);
            if (!p)
                continue;
            members.append(p);
            // The loudest of the participant's open audio tracks counts: with 0.2 and 0.6 the
            // level is 0.6. Without such a track it is 0.
            double level = 0;
            // A muted track is silent, whatever its last packets measured.
            for (const Track &track : p->tracks)
                if (track.type == livekit::AUDIO && track.arrived && !track.muted && !track.withheld)
                    level = std::max(level, levelOfTrack.value(track.sid, 0.0));
            levels[str(p->sid)] = level;
        }
        // Scripted levels stand in for the measured ones, and are reported whole every round.
        std::vector<devservice::media::SpeakerLevel> scripted;
        // The levels are all set to 0 first, so anyone the script does not name is silent while it
        // runs. An identity that has left since the script was set is skipped.
        if (room.scriptedRounds > 0) {
            for (auto &[sid, level] : levels)
                level = 0;
            for (const auto &[identity, level] : room.scriptedSpeakers) {
                if (const Participant *p = findByIdentity(room.name, identity, QString())) {
                    levels[str(p->sid)] = level;
                    scripted.push_back({str(p->sid), level, level >= devservice::media::kSpeakerActiveLevel});
                }
            }
            // Counted in rounds and not by the clock, so while the timer is stopped a script does
            // not run out.
            --room.scriptedRounds;
        }
        devservice::media::SpeakerReporter &reporter = m_speakers[room.name];
        const std::vector<devservice::media::SpeakerLevel> changed = reporter.update(levels);
        if (changed.empty() && scripted.empty())
            continue;
        // The client takes each report for the whole list of who speaks now: those still active go in too,
        // with those that turned inactive.
        std::map<std::string, devservice::media::SpeakerLevel> report;
        // The changed ones go in second and replace an entry with the same sid. If A goes on
        // speaking and B has just stopped, the report says A active and B inactive.
        for (const devservice::media::SpeakerLevel &speaker : reporter.active())
            report[speaker.sid] = speaker;
        for (const devservice::media::SpeakerLevel &speaker : changed)
            report[speaker.sid] = speaker;
        std::vector<devservice::media::SpeakerLevel> speakers;
        for (const auto &[sid, speaker] : report)
            speakers.push_back(speaker);
        for (const Participant *p : members)
            sendSpeakers(*p, speakers);
    }
}

// Sends one speaker report. An empty list is not sent at all, so join() can call this for a room
// where nobody is speaking.
void MediaRoomServer::sendSpeakers(const Participant &p,
                                   const std::vector<devservice::media::SpeakerLevel> &speakers)
{
    if (speakers.empty())
        return;
    livekit::SignalResponse response;
    for (const devservice::media::SpeakerLevel &speaker : speakers) {
        livekit::SpeakerInfo *info = response.mutable_speakers_changed()->add_speakers();
        info->set_sid(speaker.sid);
        info->set_level(float(speaker.level));
        info->set_active(speaker.active);
    }
    send(p, response);
}

// Adds a participant that has no client behind it: the engine makes its tone and picture. To the
// others it looks like a normal member. It gets no media itself, since forwarded() excludes
// scripted receivers.
std::optional<QString> MediaRoomServer::addScripted(const Scripted &scripted)
{
    if (!m_engine)
        return QStringLiteral("the media room is stopped");
    if (scripted.room.isEmpty() || scripted.identity.isEmpty())
        return QStringLiteral("room and identity are needed");
    // All refusals come before roomNamed(), so a refused request does not leave an empty room
    // behind.
    if (findByIdentity(scripted.room, scripted.identity, QString()))
        return QStringLiteral("that identity is in the room already");
    Room &room = roomNamed(scripted.room);
    Participant p;
    p.sid = QStringLiteral("PA_%1").arg(++m_nextParticipant);
    p.identity = scripted.identity;
    p.name = scripted.name.isEmpty() ? scripted.identity : scripted.name;
    p.room = scripted.room;
    p.scripted = true;
    // Nothing to connect: it is there at once.
    p.state = livekit::ParticipantInfo::ACTIVE;
    p.publisherState = p.subscriberState = QStringLiteral("scripted");
    p.joinedAtMs = nowMs();
    // Adds a track to the local `p`, so it must run before `p` is copied into the map. The sid it
    // returns pairs the track with its test source.
    const auto addTrack = [&](int type, int source, const char *name, quint32 width, quint32 height) {
        Track track;
        track.sid = QStringLiteral("TR_%1").arg(++m_nextTrack);
        track.cid = track.sid; // the engine names its stream by the track
        track.name = QString::fromLatin1(name);
        track.type = type;
        track.source = source;
        track.width = width;
        track.height = height;
        p.tracks.append(track);
        return track.sid;
    };
    // Collected first and started later: the engine must know the participant before it is given
    // sources for it.
    std::vector<std::pair<QString, devservice::media::TestSource>> sources;
    if (scripted.toneHz) {
        devservice::media::TestSource tone;
        tone.toneHz = *scripted.toneHz;
        sources.emplace_back(addTrack(livekit::AUDIO, livekit::MICROPHONE, "tone", 0, 0), tone);
    }
    if (scripted.picture)
        sources.emplace_back(addTrack(livekit::VIDEO, livekit::CAMERA, "picture",
                                      quint32(scripted.picture->width), quint32(scripted.picture->height)),
                             *scripted.picture);
    // The participant is entered in the room before the engine hears of it, so trackArrived()
    // finds it and its tracks when the engine reports the streams.
    room.order.append(p.sid);
    m_participants.insert(p.sid, p);
    qCInfo(lcMedia).noquote() << p.identity << "joined room" << p.room << "as" << p.sid << "(scripted)";
    m_engine->addScriptedParticipant(str(p.sid));
    for (const auto &[trackSid, source] : sources)
        m_engine->addTestSource(str(p.sid), str(trackSid), source);
    // The others see it at once; its tracks follow as the engine makes them.
    announce(m_participants[p.sid]);
    return std::nullopt;
}

// Mutes or unmutes all tracks of one kind that a scripted participant publishes, through the same
// setMuted() a client's request takes. Returns why it could not.
std::optional<QString> MediaRoomServer::muteScripted(const QString &room, const QString &identity,
                                                     const QString &kind, bool muted)
{
    Participant *p = findByIdentity(room, identity, QString());
    if (!p || !p->scripted)
        return QStringLiteral("no such scripted participant in the room");
    if (kind != QLatin1String("audio") && kind != QLatin1String("video"))
        return QStringLiteral("kind is audio or video");
    const int type = kind == QLatin1String("audio") ? livekit::AUDIO : livekit::VIDEO;
    // The sids are collected first, so a kind the participant does not publish can be refused
    // before anything is changed.
    QStringList sids;
    for (const Track &track : p->tracks)
        if (track.type == type)
            sids.append(track.sid);
    if (sids.isEmpty())
        return QStringLiteral("it publishes no such track");
    for (const QString &sid : sids)
        setMuted(*p, sid, muted);
    return std::nullopt;
}

// Refuses to remove a participant that is not scripted; kick() is the way to put out a real
// client.
std::optional<QString> MediaRoomServer::removeScripted(const QString &room, const QString &identity)
{
    const Participant *p = findByIdentity(room, identity, QString());
    if (!p || !p->scripted)
        return QStringLiteral("no such scripted participant in the room");
    removeParticipant(p->sid, "left");
    return std::nullopt;
}

// Replaces the measured levels of a room with given ones for about `ms` milliseconds. A second
// call replaces a script still running, both its levels and its remaining time.
std::optional<QString> MediaRoomServer::scriptSpeakers(const QString &room,
                                                       const QList<QPair<QString, double>> &levels, int ms)
{
    const auto it = m_rooms.find(room);
    if (it == m_rooms.end())
        return QStringLiteral("no such room");
    // Every name is checked before the room is changed, so one unknown identity leaves an earlier
    // script as it was.
    for (const auto &[identity, level] : levels) {
        if (!findByIdentity(room, identity, QString()))
            return QStringLiteral("no such participant in the room: ") + identity;
    }
    it->scriptedSpeakers = levels;
    // Rounds up to whole report periods: with a period of 400 ms, 1000 ms gives (1000 + 399) / 400
    // = 3 rounds, and 1 ms still gives one.
    it->scriptedRounds = std::max(1, (ms + m_speakerPeriodMs - 1) / m_speakerPeriodMs);
    return std::nullopt;
}

// Puts a scripted streamer with a tone and a moving picture into the demo live room, so that the
// room has something to watch. A failure is only logged; on a second call addScripted() refuses,
// because the identity is there already.
void MediaRoomServer::seedDemo()
{
    const Json streamer = LiveEndpoints::of(m_dev)
                              .roomState(QLatin1String(LiveEndpoints::kDemoRoomCode))
                              .value_or(Json::object())
                              .value("streamer", Json());
    Scripted scripted;
    scripted.room = QLatin1String(LiveEndpoints::kDemoRoomCode);
    // The identity comes from the live room's own state, so that the media matches the streamer
    // named there; the fixed one is used when that state has none.
    scripted.identity = streamer.is_string() ? qstr(streamer.get<std::string>()) : QStringLiteral("20002");
    scripted.name = QStringLiteral("陈思远");
    scripted.toneHz = 440;
    devservice::media::TestSource picture;
    picture.kind = devservice::media::TestSource::Kind::Picture;
    picture.pattern = "ball";
    scripted.picture = picture;
    if (const auto refusal = addScripted(scripted))
        qCWarning(lcMedia).noquote() << "the demo live room's streamer is not on air:" << *refusal;
}
