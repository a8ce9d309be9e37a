/*
 * Accepts loopback connections, gathers each request in a property of its socket and, once head
 * and body are complete, plays the chosen action on that link. Rules from scriptFor() are tried
 * first, and script() sets what happens when none matches. The work is driven by Qt signals, so
 * the thread's event loop has to run.
 */
#include "tests/support/scripted_tcp_server.h"

#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

ScriptedTcpServer::ScriptedTcpServer(QObject *parent) : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            socket->setProperty("scriptedBuffer", QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

ScriptedTcpServer::~ScriptedTcpServer()
{
    // An entry turns null once its socket has been deleted after disconnecting, hence the check.
    for (const auto &s : m_held) {
        if (s)
            s->abort();
    }
}

quint16 ScriptedTcpServer::start()
{
    // Port 0 lets the system pick a free port; a result of 0 means listening failed.
    return m_server->listen(QHostAddress::LocalHost, 0) ? m_server->serverPort() : 0;
}

quint16 ScriptedTcpServer::port() const
{
    return m_server->serverPort();
}

QString ScriptedTcpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(port());
}

void ScriptedTcpServer::script(Action action, QByteArray raw)
{
    m_action = action;
    m_raw = std::move(raw);
}

void ScriptedTcpServer::scriptFor(QByteArray pathPart, Action action, QByteArray raw)
{
    m_rules.append({std::move(pathPart), action, std::move(raw)});
}

void ScriptedTcpServer::onReadyRead(QTcpSocket *socket)
{
    // A request may arrive in several pieces, so each call adds to what earlier ones left.
    QByteArray buffer = socket->property("scriptedBuffer").toByteArray() + socket->readAll();
    socket->setProperty("scriptedBuffer", buffer);
    const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    qsizetype length = 0;
    for (const QByteArray &line : buffer.left(headEnd).split('\n')) {
        // The name with its colon is 15 characters long, and trimmed() removes the "\r" that
        // splitting on "\n" leaves. Without this header the length stays 0 and the request ends at
        // the blank line.
        if (line.toLower().startsWith("content-length:"))
            length = line.mid(15).trimmed().toLongLong();
    }
    // The 4 is the blank-line separator: a 50-byte head with a 10-byte body is complete at 64
    // bytes.
    if (buffer.size() < headEnd + 4 + length)
        return;
    // Emptied so that the next request on the same link starts afresh.
    socket->setProperty("scriptedBuffer", QByteArray());
    ++m_requests;
    m_heads.append(buffer.left(headEnd));
    const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
    Action action = m_action;
    QByteArray raw = m_raw;
    for (const Rule &rule : std::as_const(m_rules)) {
        if (requestLine.contains(rule.pathPart)) {
            action = rule.action;
            raw = rule.raw;
            break;
        }
    }
    switch (action) {
    case Action::sendRaw:
        socket->write(raw);
        socket->disconnectFromHost();
        break;
    case Action::sendRawThenReset:
        socket->write(raw);
        // abort() discards whatever Qt still has queued, so the bytes are pushed to the system
        // first.
        socket->flush();
        socket->abort();
        break;
    case Action::hold:
        m_held.append(socket);
        break;
    case Action::closeAtOnce:
        socket->disconnectFromHost();
        break;
    case Action::streamForever: {
        static const QByteArray filler(64 * 1024, 'x');
        const auto topUp = [this, socket] {
            // Filler is added only while fewer than 65536 bytes are queued, so a slow reader
            // doesn't make the queue grow without end. Each bytesWritten signal then tries the
            // next chunk.
            if (socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() >= filler.size())
                return;
            socket->write(filler);
            m_fillerSent += filler.size();
        };
        connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
        m_held.append(socket);
        socket->write(raw);
        topUp();
        break;
    }
    case Action::drip: {
        // As a child of the socket, the timer ends with it.
        auto *timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket] {
            if (socket->state() != QAbstractSocket::ConnectedState)
                return;
            socket->write("x", 1);
            ++m_fillerSent;
        });
        m_held.append(socket);
        socket->write(raw);
        // The interval is read here, so a later setDripInterval() affects only drips started
        // afterwards.
        timer->start(m_dripMs);
        break;
    }
    }
}
