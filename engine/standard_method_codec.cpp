/*
 * Turns method calls and their replies into byte messages and back, leaving the encoding of each
 * value to StandardMessageCodec and its reading to StandardCodecReader. Encoders append to one
 * buffer in wire order, and decoders walk the message with one reader in that same order, so the
 * two sides must change together. Malformed input comes back as a failure result, and a message is
 * accepted only when the reader has reached its end. No state is kept between calls.
 */
#include "engine/standard_method_codec.h"

#include "engine/standard_codec_reader.h"
#include "engine/standard_message_codec.h"

namespace {
constexpr char kSuccessEnvelope = 0x00;
constexpr char kErrorEnvelope = 0x01;
} // namespace

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    StandardMessageCodec::writeValue(out, EncodableValue(call.method()));
    // Written into the same buffer as the name, because alignment padding counts from the start of
    // the message and so depends on the name's length.
    StandardMessageCodec::writeValue(out, call.arguments());
    return out;
}

CodecResult<MethodCall> StandardMethodCodec::decodeMethodCall(const QByteArray &message)
{
    StandardCodecReader reader(message);
    EncodableValue name;
    if (!reader.readValue(name))
        return CodecResult<MethodCall>::failure(reader.error());
    if (!name.is<std::string>())
        return CodecResult<MethodCall>::failure("method name is not text");
    EncodableValue arguments;
    // A message that ends after the name is accepted, and the arguments then stay null.
    if (!reader.atEnd() && !reader.readValue(arguments))
        return CodecResult<MethodCall>::failure(reader.error());
    if (!reader.atEnd()) {
        reader.fail("trailing bytes after the arguments");
        return CodecResult<MethodCall>::failure(reader.error());
    }
    return CodecResult<MethodCall>::ok(MethodCall(name.get<std::string>(), std::move(arguments)));
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const EncodableValue &value)
{
    QByteArray out;
    // Goes in before the value, since it shifts the alignment: the value's type byte lands at
    // offset 1, not 0.
    out.append(kSuccessEnvelope);
    StandardMessageCodec::writeValue(out, value);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const std::string &code,
                                                    const std::optional<std::string> &message,
                                                    const EncodableValue &details)
{
    QByteArray out;
    out.append(kErrorEnvelope);
    StandardMessageCodec::writeValue(out, EncodableValue(code));
    // An absent message is written as null and an empty one as text, so decodeResponse can tell
    // them apart.
    StandardMessageCodec::writeValue(out, message ? EncodableValue(*message) : EncodableValue());
    StandardMessageCodec::writeValue(out, details);
    return out;
}

QByteArray StandardMethodCodec::encodeResponse(const MethodResponse &response)
{
    switch (response.kind) {
    case MethodResponse::Kind::Success:
        return encodeSuccessEnvelope(response.value);
    case MethodResponse::Kind::Error:
        return encodeErrorEnvelope(response.errorCode, response.errorMessage, response.errorDetails);
    case MethodResponse::Kind::NotImplemented:
        break;
    }
    // Zero bytes can't be confused with a success carrying null, which still has its envelope and
    // type byte.
    return {};
}

CodecResult<MethodResponse> StandardMethodCodec::decodeResponse(const QByteArray &reply)
{
    using Result = CodecResult<MethodResponse>;
    if (reply.isEmpty())
        return Result::ok(MethodResponse::notImplemented());

    StandardCodecReader reader(reply);
    uint8_t envelope = 0;
    // The result needs no check, as the reply holds at least one byte here.
    reader.readByte(envelope);
    if (envelope == uint8_t(kSuccessEnvelope)) {
        EncodableValue value;
        if (!reader.readValue(value))
            return Result::failure(reader.error());
        if (!reader.atEnd()) {
            reader.fail("trailing bytes after the result");
            return Result::failure(reader.error());
        }
        return Result::ok(MethodResponse::success(std::move(value)));
    }
    if (envelope != uint8_t(kErrorEnvelope))
        return Result::failure("unknown reply envelope " + std::to_string(envelope));

    EncodableValue code;
    EncodableValue message;
    EncodableValue details;
    // Stops at the first failed read, so the error reported belongs to that value.
    if (!reader.readValue(code) || !reader.readValue(message) || !reader.readValue(details))
        return Result::failure(reader.error());
    if (!code.is<std::string>())
        return Result::failure("error code is not text");
    if (!message.isNull() && !message.is<std::string>())
        return Result::failure("error message is neither text nor null");
    if (!reader.atEnd()) {
        reader.fail("trailing bytes after the error details");
        return Result::failure(reader.error());
    }
    std::optional<std::string> text;
    if (!message.isNull())
        text = message.get<std::string>();
    return Result::ok(MethodResponse::error(code.get<std::string>(), std::move(text), std::move(details)));
}
