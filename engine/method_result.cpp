/*
 * Answers one method call through a reply function that is used at most once. A set m_reply means
 * the call is still open; every answer goes through send, which clears it.
 */
#include "engine/method_result.h"

#include "engine/standard_method_codec.h"

MethodResult::MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

MethodResult::~MethodResult()
{
    if (m_reply)
        send(QByteArray());
}

MethodResult::MethodResult(MethodResult &&other) noexcept : m_reply(std::move(other.m_reply))
{
    // A moved-from function may still test as set, and the old object's destructor would then
    // answer the call too.
    other.m_reply = nullptr;
}

MethodResult &MethodResult::operator=(MethodResult &&other) noexcept
{
    if (this != &other) {
        // The call held until now gets its "not implemented" before its reply is overwritten.
        if (m_reply)
            send(QByteArray());
        m_reply = std::move(other.m_reply);
        other.m_reply = nullptr;
    }
    return *this;
}

void MethodResult::success(const EncodableValue &value)
{
    send(StandardMethodCodec::encodeSuccessEnvelope(value));
}

void MethodResult::error(const std::string &code, const std::optional<std::string> &message,
                         const EncodableValue &details)
{
    send(StandardMethodCodec::encodeErrorEnvelope(code, message, details));
}

void MethodResult::notImplemented()
{
    send(QByteArray());
}

void MethodResult::send(const QByteArray &bytes)
{
    if (!m_reply) {
        qWarning("MethodResult: the call was already answered");
        return;
    }
    // Taken out of the member before it runs, so an answer attempted from inside the reply only
    // meets the warning above.
    BinaryReply reply = std::move(m_reply);
    m_reply = nullptr;
    reply(bytes);
}
