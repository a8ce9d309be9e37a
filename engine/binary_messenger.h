#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "engine/engine_export.h"

// Answers one message. A reply object may be called once; later calls are ignored. An empty reply means
// "no answer" (no handler, or a message the handler could not read).
using BinaryReply = std::function<void(const QByteArray &reply)>;
using BinaryMessageHandler = std::function<void(const QByteArray &message, BinaryReply reply)>;

// The in-process message path between the host and the app library: channel name -> handler. Messages and
// replies are delivered asynchronously on the messenger's event loop, never inside send(). Handlers are set
// and run on the messenger's thread (the UI thread); send() may be called from any thread.
class ENGINE_EXPORT BinaryMessenger : public QObject {
    Q_OBJECT
public:
    explicit BinaryMessenger(QObject *parent = nullptr);
    ~BinaryMessenger() override;

    // A null handler removes the channel's handler.
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler);
    bool hasHandler(const QString &channel) const;

    // Delivers `message` to the channel's handler on a later turn of the event loop; `reply` (optional) gets
    // the handler's answer, again on a later turn. Without a handler the reply is empty.
    void send(const QString &channel, const QByteArray &message, BinaryReply reply = {});

private:
    void deliver(const QString &channel, const QByteArray &message, BinaryReply reply);

    // Shared so a handler that removes or replaces itself while it runs is not destroyed under its own feet.
    QHash<QString, std::shared_ptr<BinaryMessageHandler>> m_handlers;
};
