#pragma once

#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

#include "app/im/protocol.h"
#include "app/utils/json_util.h"

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

// The devservice's IM side: speaks the IM frames on "/websocket". It answers login frames (the
// reply is scriptable), records every frame it receives, sends data frames of any kind, tracks the
// acknowledgements it expects, and can close or abort connections and stop and resume accepting.
//
// It runs either on its own port (listen()) or behind the devservice core, which hands every
// upgrade request for "/websocket" to handleUpgrade() with the request still unread on the socket.
class ImService : public QObject {
    Q_OBJECT
public:
    struct RecordedFrame {
        int connection = 0;
        bool binary = false;
        QString text;                  // the message as received (binary: latin-1 of the bytes)
        std::optional<Protocol> frame; // none when the message is not a valid frame
    };

    // Given a login frame's connection and its decoded ImLoginInfo object, returns the login reply's
    // "dataContent" text, or none to send no reply at all (the test answers later by hand).
    using LoginHandler = std::function<std::optional<QString>(int connection, const Json &loginInfo)>;

    explicit ImService(QObject *parent = nullptr);
    ~ImService() override;

    // Standalone mode: listens on 127.0.0.1; port 0 picks a free one. Answers the port, 0 on failure.
    quint16 listen(quint16 port = 0, const QHostAddress &address = QHostAddress::LocalHost);
    quint16 port() const { return m_port; }
    // ws://127.0.0.1:<port>/websocket in standalone mode.
    QString endpoint() const;

    // Hand-off mode: the core passes the raw socket of an upgrade request for "/websocket".
    void handleUpgrade(QTcpSocket *socket);

    // Refuses new connections (standalone: the port is closed) until resumeListening(); open
    // connections stay up.
    void stopListening();
    bool resumeListening();
    bool isAccepting() const { return m_accepting; }

    // Login replies. The default handler accepts with {"code": 0, "firstLoginTime": <now in ms>}.
    void setLoginHandler(LoginHandler handler);
    void resetLoginHandler();
    // Convenience: the next logins get these reply texts in turn, then the handler answers again.
    void queueLoginReplies(const QStringList &dataContents);
    bool sendLoginReply(int connection, const std::optional<QString> &dataContent);

    // Frames to the client. sendData tracks frames with QoS true until their acknowledgement.
    bool sendFrame(int connection, const Protocol &frame);
    bool sendData(int connection, const QString &to, const QString &from, const QString &fp,
                  std::optional<std::int64_t> typeu, std::optional<bool> qos, const QString &dataContent);
    bool sendText(int connection, const QString &text);
    bool sendBinary(int connection, const QByteArray &bytes);

    // Closes with a close handshake (code 1000 and this reason), or drops the TCP link without one.
    static constexpr char kCloseReason[] = "devservice closed the connection";
    void closeConnection(int connection);
    void abortConnection(int connection);
    void closeAll();
    void abortAll();

    // Observation.
    QList<int> openConnections() const;
    int latestConnection() const { return m_lastId; }
    // The session id a connection logged in with (empty before its login frame).
    QString sessionOf(int connection) const { return m_sessionOf.value(connection); }
    // Whether the login reply sent on this connection accepted it ({"code": 0, ...}).
    bool loginAccepted(int connection) const { return m_accepted.contains(connection); }
    int connectionCount() const { return m_lastId; }
    const QList<RecordedFrame> &frames() const { return m_frames; }
    QList<RecordedFrame> framesOfType(std::int64_t type, int connection = 0) const;
    // The data frames sendData sent (recording on), in order, with their connection.
    const QList<RecordedFrame> &sentData() const { return m_sent; }
    QStringList unacknowledged() const;
    bool isAcknowledged(const QString &fp) const { return m_acknowledged.contains(fp); }
    int acknowledgementCount(const QString &fp) const { return m_ackCounts.value(fp); }
    void clearRecords();
    // Recording on (the default) keeps every frame; off, frames are only answered (long runs).
    void setRecording(bool on) { m_recording = on; }

signals:
    void clientConnected(int connection);
    void clientDisconnected(int connection);
    void frameReceived(int connection);
    // Every decoded data frame, recording on or off (the messaging side relays from here).
    void dataFrameReceived(int connection, const Protocol &frame);
    void acknowledged(const QString &fp);

private:
    void adopt(QWebSocket *socket);
    void onText(int connection, const QString &text);
    QWebSocket *socketOf(int connection) const;

    QWebSocketServer *m_server = nullptr;
    QHostAddress m_address;
    quint16 m_port = 0;
    bool m_accepting = true;
    int m_lastId = 0;
    QHash<int, QWebSocket *> m_sockets;
    QList<RecordedFrame> m_frames;
    QList<RecordedFrame> m_sent;
    LoginHandler m_loginHandler;
    QStringList m_queuedReplies;
    QSet<QString> m_awaitingAck;
    QSet<QString> m_acknowledged;
    QHash<QString, int> m_ackCounts;
    bool m_recording = true;
    QHash<int, QString> m_sessionOf; // the session that logged in on a connection
    QSet<int> m_accepted;            // connections whose login reply accepted them
};
