/*
 * Translates between method calls and the byte messages of a BinaryMessenger. Incoming bytes are
 * decoded and handed to the handler with a MethodResult that owns the reply; outgoing calls are
 * encoded, and their reply bytes are decoded before the callback sees them.
 */
#include "engine/method_channel.h"

#include <cstdio>

#include "engine/standard_method_codec.h"

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name)
    : m_messenger(messenger), m_name(std::move(name))
{
}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler)
{
    // The QPointer turns null once the messenger is destroyed, so a channel may outlive it.
    if (!m_messenger)
        return;
    if (!handler) {
        m_messenger->setMessageHandler(m_name, nullptr);
        return;
    }
    // Captures a copy of the name and not `this`, because the handler stays registered after the
    // channel object is gone.
    m_messenger->setMessageHandler(
        m_name, [name = m_name, handler = std::move(handler)](const QByteArray &message, BinaryReply reply) {
            const CodecResult<MethodCall> call = StandardMethodCodec::decodeMethodCall(message);
            if (!call) {
                std::fprintf(stderr, "Unable to construct method call from message on channel %s\n",
                             name.toUtf8().constData());
                std::fflush(stderr);
                reply(QByteArray());
                return;
            }
            // The reply moves into the result, so a handler that merely drops the result still
            // answers, with "not implemented".
            handler(call.value(), std::make_unique<MethodResult>(std::move(reply)));
        });
}

void MethodChannel::invokeMethod(const std::string &method, const EncodableValue &arguments,
                                 ResponseCallback callback)
{
    // Nothing is sent here and the callback is not run.
    if (!m_messenger) {
        qWarning("MethodChannel %s: the messenger is gone; %s not sent", qPrintable(m_name), method.c_str());
        return;
    }
    // Stays empty without a callback, and the messenger is then handed an empty reply.
    BinaryReply reply;
    if (callback) {
        reply = [callback = std::move(callback)](const QByteArray &bytes) {
            const CodecResult<MethodResponse> response = StandardMethodCodec::decodeResponse(bytes);
            if (response)
                callback(response.value());
            else
                callback(MethodResponse::error("decode_error", response.error()));
        };
    }
    m_messenger->send(m_name, StandardMethodCodec::encodeMethodCall(MethodCall(method, arguments)),
                      std::move(reply));
}
