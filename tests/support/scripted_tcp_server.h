#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;

// A raw TCP server on 127.0.0.1 for the transport faults a well-behaved HTTP server cannot produce.
// It reads one request head (and its Content-Length body), then acts as told.
class ScriptedTcpServer : public QObject {
    Q_OBJECT
public:
    enum class Action {
        sendRaw,          // write `raw` and close
        sendRawThenReset, // write `raw`, then drop the link without a close handshake
        hold,             // answer nothing, keep the link open
        closeAtOnce,      // close as soon as the request arrived
        streamForever, // write `raw` (a head), then filler bytes without end, as fast as the link takes them
        drip,          // write `raw`, then one filler byte every drip interval, without end
    };

    explicit ScriptedTcpServer(QObject *parent = nullptr);
    ~ScriptedTcpServer() override;

    quint16 start();
    quint16 port() const;
    QString baseUrl() const;

    void script(Action action, QByteArray raw = QByteArray());
    // The pace of Action::drip (a real timer of the server's; the client's limits decide the test).
    void setDripInterval(int ms) { m_dripMs = ms; }
    // Filler bytes written so far by streamForever and drip, over all links.
    qint64 fillerSent() const { return m_fillerSent; }
    // Requests whose request line holds `pathPart` get this action instead (the first such rule wins).
    void scriptFor(QByteArray pathPart, Action action, QByteArray raw = QByteArray());
    int requestCount() const { return m_requests; }
    const QList<QByteArray> &requestHeads() const { return m_heads; }

private:
    void onReadyRead(QTcpSocket *socket);

    QTcpServer *m_server = nullptr;
    struct Rule {
        QByteArray pathPart;
        Action action;
        QByteArray raw;
    };
    Action m_action = Action::hold;
    QByteArray m_raw;
    QList<Rule> m_rules;
    int m_requests = 0;
    int m_dripMs = 20;
    qint64 m_fillerSent = 0;
    QList<QByteArray> m_heads;
    QList<QPointer<QTcpSocket>> m_held;
};
