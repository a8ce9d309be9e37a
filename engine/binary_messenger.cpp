/*
 * Carries messages from a sender to the handler registered for a channel, and the answer back.
 * Both legs are queued calls on the messenger, so neither the handler nor the reply runs inside
 * the call that caused it. The reply is wrapped so that its first use counts and later ones are
 * only logged.
 */
#include "engine/binary_messenger.h"

#include <QMetaObject>
#include <QPointer>

BinaryMessenger::BinaryMessenger(QObject *parent) : QObject(parent) {}

BinaryMessenger::~BinaryMessenger() = default;

void BinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler)
{
    if (handler)
        m_handlers.insert(channel, std::make_shared<BinaryMessageHandler>(std::move(handler)));
    else
        m_handlers.remove(channel);
}

bool BinaryMessenger::hasHandler(const QString &channel) const
{
    return m_handlers.contains(channel);
}

void BinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    // Queued with the messenger as context: a messenger destroyed before delivery drops the message.
    QMetaObject::invokeMethod(
        this,
        [this, channel, message, reply = std::move(reply)]() mutable {
            deliver(channel, message, std::move(reply));
        },
        Qt::QueuedConnection);
}

void BinaryMessenger::deliver(const QString &channel, const QByteArray &message, BinaryReply reply)
{
    // The handler answers through a once-only reply that hands the answer back on a later turn.
    auto answered = std::make_shared<bool>(false);
    // A handler may keep the reply and use it after the messenger is gone; the pointer is then
    // null and the answer is dropped.
    QPointer<BinaryMessenger> self(this);
    BinaryReply onceReply = [self, answered, reply = std::move(reply), channel](const QByteArray &bytes) {
        if (*answered) {
            qWarning("BinaryMessenger: second reply on channel %s ignored", qPrintable(channel));
            return;
        }
        *answered = true;
        if (!reply || !self)
            return;
        QMetaObject::invokeMethod(
            self.data(), [reply, bytes]() { reply(bytes); }, Qt::QueuedConnection);
    };

    // This copy of the shared pointer keeps the handler alive through the call, even if it
    // unregisters itself.
    const std::shared_ptr<BinaryMessageHandler> handler = m_handlers.value(channel);
    if (!handler) {
        // Uses the same wrapper, so the empty answer is queued too.
        onceReply(QByteArray());
        return;
    }
    (*handler)(message, std::move(onceReply));
}
