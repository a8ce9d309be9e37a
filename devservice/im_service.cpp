/*
 * Runs a WebSocket endpoint that numbers its connections, answers logins and keeps a record of the
 * frames exchanged. Sockets arrive through its own listening port or are handed over by
 * handleUpgrade, and both ways end in adopt, which ties every later signal to the connection
 * number. Incoming text goes through onText, which decodes it, matches acknowledgements against
 * the fingerprints sendData registered and replies to logins. Session, acceptance and socket are
 * all looked up by that number and are dropped together on disconnect.
 */
#include "devservice/im_service.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

namespace {

// The integer code 0 is what sendLoginReply reads as an accepted login, so a connection answered
// with this text is marked accepted.
QString defaultAcceptance()
{
    Json reply = Json::object();
    reply["code"] = 0;
    reply["firstLoginTime"] = QDateTime::currentMSecsSinceEpoch();
    return json_util::dump(reply);
}

} // namespace

ImService::ImService(QObject *parent) : QObject(parent)
{
    m_server = new QWebSocketServer(QStringLiteral("devservice-im"), QWebSocketServer::NonSecureMode, this);
    connect(m_server, &QWebSocketServer::newConnection, this, [this] {
        // The queue is drained until it gives null, since several sockets may be pending by the
        // time the signal is handled. Those that finish their handshake after stopListening are
        // dropped here.
        while (QWebSocket *socket = m_server->nextPendingConnection()) {
            if (!m_accepting) {
                socket->abort();
                socket->deleteLater();
                continue;
            }
            adopt(socket);
        }
    });
    resetLoginHandler();
}

ImService::~ImService()
{
    for (QWebSocket *socket : std::as_const(m_sockets)) {
        // Disconnecting first keeps abort from running the disconnected handler, which would
        // remove entries from m_sockets during this loop and emit signals from an object being
        // destroyed.
        socket->disconnect(this);
        socket->abort();
    }
}

quint16 ImService::listen(quint16 port, const QHostAddress &address)
{
    m_address = address;
    if (!m_server->listen(address, port))
        return 0;
    // With port 0 the system picks a free one, so the real port is read back; endpoint and
    // resumeListening rely on it. A failed listen returns 0.
    m_port = m_server->serverPort();
    m_accepting = true;
    return m_port;
}

QString ImService::endpoint() const
{
    return QStringLiteral("ws://%1:%2/websocket").arg(m_address.toString()).arg(m_port);
}

// Takes over a TCP socket accepted elsewhere, with its upgrade request still to be read by the
// WebSocket server. After the handshake it comes out of newConnection like a socket from the
// listening port.
void ImService::handleUpgrade(QTcpSocket *socket)
{
    if (!m_accepting) {
        socket->abort();
        socket->deleteLater();
        return;
    }
    m_server->handleConnection(socket);
}

// Turns away new connections on both paths; those already open stay. m_port is kept so that
// resumeListening can return to the same port.
void ImService::stopListening()
{
    m_accepting = false;
    if (m_server->isListening())
        m_server->close();
}

bool ImService::resumeListening()
{
    m_accepting = true;
    if (m_port == 0 || m_server->isListening())
        return true; // hand-off mode, or already listening
    return m_server->listen(m_address, m_port);
}

void ImService::setLoginHandler(LoginHandler handler)
{
    m_loginHandler = std::move(handler);
}

void ImService::resetLoginHandler()
{
    m_loginHandler = [](int, const Json &) -> std::optional<QString> { return defaultAcceptance(); };
}

void ImService::queueLoginReplies(const QStringList &dataContents)
{
    // Queued replies are used up one per login, oldest first, ahead of the login handler, which is
    // asked again once the queue is empty.
    m_queuedReplies.append(dataContents);
}

void ImService::adopt(QWebSocket *socket)
{
    // Numbers only go up, so a number held after a disconnect does not come to mean a later
    // connection.
    const int id = ++m_lastId;
    socket->setParent(this);
    m_sockets.insert(id, socket);
    connect(socket, &QWebSocket::textMessageReceived, this,
            [this, id](const QString &text) { onText(id, text); });
    connect(socket, &QWebSocket::binaryMessageReceived, this, [this, id](const QByteArray &bytes) {
        if (m_recording)
            m_frames.append({id, true, QString::fromLatin1(bytes), std::nullopt});
        emit frameReceived(id);
    });
    connect(socket, &QWebSocket::disconnected, this, [this, id, socket] {
        // The entries go before clientDisconnected is emitted, so its receivers already find the
        // connection gone. deleteLater is needed because the socket is still emitting its own
        // signal.
        if (m_sockets.value(id) == socket) {
            m_sockets.remove(id);
            m_sessionOf.remove(id);
            m_accepted.remove(id);
            socket->deleteLater();
            emit clientDisconnected(id);
        }
    });
    emit clientConnected(id);
}

void ImService::onText(int connection, const QString &text)
{
    std::optional<Protocol> frame = Protocol::decode(text);
    if (m_recording)
        m_frames.append({connection, false, text, frame});

    // An acknowledgement carries the fingerprint as its content. Repeats are counted, but the
    // signal comes only when an awaited one is removed: two acknowledgements of one frame give a
    // count of 2 and one signal. None of this happens while recording is off.
    if (m_recording && frame && frame->type == Protocol::kAck && frame->dataContent) {
        const QString fp = *frame->dataContent;
        m_ackCounts[fp] += 1;
        if (m_awaitingAck.remove(fp)) {
            m_acknowledged.insert(fp);
            emit acknowledged(fp);
        }
    }
    emit frameReceived(connection);
    if (frame && frame->type == Protocol::kData)
        emit dataFrameReceived(connection, *frame);

    if (frame && frame->type == Protocol::kLogin) {
        // The session is stored before any reply, because sendLoginReply addresses its frame to
        // it.
        m_sessionOf.insert(connection, frame->from.value_or(QString()));
        std::optional<QString> reply;
        if (!m_queuedReplies.isEmpty()) {
            reply = m_queuedReplies.takeFirst();
        } else {
            const std::optional<Json> info = json_util::parse(frame->dataContent.value_or(QString()));
            // Login content that does not parse reaches the handler as null Json. When the handler
            // returns nothing, the login stays unanswered and the acceptance mark is left as it
            // was.
            reply = m_loginHandler(connection, info.value_or(Json()));
        }
        if (reply)
            sendLoginReply(connection, reply);
    }
}

bool ImService::sendLoginReply(int connection, const std::optional<QString> &dataContent)
{
    Protocol reply;
    reply.to = QString();
    reply.from = QStringLiteral("0");
    reply.dataContent = dataContent;
    reply.type = Protocol::kLoginReply;
    reply.typeu = Protocol::kNoData;
    reply.QoS = false;
    // Addressed to the session that logged in on this connection.
    reply.to = m_sessionOf.value(connection);
    const std::optional<Json> answer = json_util::parse(dataContent.value_or(QString()));
    // Only an integer 0 accepts: {"code":0} does, while {"code":"0"}, a missing code or text that
    // is not JSON takes an earlier acceptance away.
    const bool accepted = answer && answer->is_object() && answer->contains("code") &&
                          (*answer)["code"].is_number_integer() && (*answer)["code"].get<std::int64_t>() == 0;
    if (accepted)
        m_accepted.insert(connection);
    else
        m_accepted.remove(connection);
    return sendFrame(connection, reply);
}

QWebSocket *ImService::socketOf(int connection) const
{
    return m_sockets.value(connection, nullptr);
}

bool ImService::sendFrame(int connection, const Protocol &frame)
{
    return sendText(connection, frame.toText());
}

bool ImService::sendData(int connection, const QString &to, const QString &from, const QString &fp,
                         std::optional<std::int64_t> typeu, std::optional<bool> qos,
                         const QString &dataContent)
{
    Protocol frame;
    frame.to = to;
    frame.from = from;
    frame.dataContent = dataContent;
    frame.fp = fp;
    frame.type = Protocol::kData;
    frame.typeu = typeu;
    frame.QoS = qos;
    // The fingerprint is registered before sending and stays awaited even when the send fails, so
    // unacknowledged lists it too. An unset qos does not register it.
    if (qos == true)
        m_awaitingAck.insert(fp);
    const bool sent = sendFrame(connection, frame);
    if (sent && m_recording)
        m_sent.append({connection, false, frame.toText(), frame});
    return sent;
}

bool ImService::sendText(int connection, const QString &text)
{
    QWebSocket *socket = socketOf(connection);
    return socket && socket->sendTextMessage(text) > 0;
}

bool ImService::sendBinary(int connection, const QByteArray &bytes)
{
    QWebSocket *socket = socketOf(connection);
    return socket && socket->sendBinaryMessage(bytes) > 0;
}

void ImService::closeConnection(int connection)
{
    if (QWebSocket *socket = socketOf(connection))
        socket->close(QWebSocketProtocol::CloseCodeNormal, QString::fromLatin1(kCloseReason));
}

void ImService::abortConnection(int connection)
{
    if (QWebSocket *socket = socketOf(connection))
        socket->abort();
}

void ImService::closeAll()
{
    // openConnections returns a separate list, so connections leaving m_sockets meanwhile do not
    // disturb the loop.
    for (int id : openConnections())
        closeConnection(id);
}

void ImService::abortAll()
{
    for (int id : openConnections())
        abortConnection(id);
}

QList<int> ImService::openConnections() const
{
    QList<int> ids = m_sockets.keys();
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<ImService::RecordedFrame> ImService::framesOfType(std::int64_t type, int connection) const
{
    QList<RecordedFrame> out;
    for (const RecordedFrame &f : m_frames) {
        // Connection 0 stands for all connections. Binary frames and text that did not decode have
        // no frame and are passed over.
        if ((connection == 0 || f.connection == connection) && f.frame && f.frame->type == type)
            out.append(f);
    }
    return out;
}

QStringList ImService::unacknowledged() const
{
    QStringList fps(m_awaitingAck.cbegin(), m_awaitingAck.cend());
    fps.sort();
    return fps;
}

void ImService::clearRecords()
{
    m_frames.clear();
    m_sent.clear();
    // A late acknowledgement of a frame sent before this call is still counted but no longer
    // raises the signal. Connections, sessions and queued login replies are untouched.
    m_awaitingAck.clear();
    m_acknowledged.clear();
    m_ackCounts.clear();
}
