#pragma once

#include <QByteArray>

#include <optional>
#include <string>

#include "engine/codec_result.h"
#include "engine/engine_export.h"
#include "engine/method_call.h"
#include "engine/method_response.h"

// Method calls and their replies on top of StandardMessageCodec.
//   call:    method name (text) + argument value
//   success: 0x00 + value
//   error:   0x01 + code (text) + message (text or null) + details
//   not implemented: the empty message
class ENGINE_EXPORT StandardMethodCodec {
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    static CodecResult<MethodCall> decodeMethodCall(const QByteArray &message);

    static QByteArray encodeSuccessEnvelope(const EncodableValue &value = {});
    static QByteArray encodeErrorEnvelope(const std::string &code,
                                          const std::optional<std::string> &message = std::nullopt,
                                          const EncodableValue &details = {});
    static QByteArray encodeResponse(const MethodResponse &response);
    // The empty message decodes as "not implemented".
    static CodecResult<MethodResponse> decodeResponse(const QByteArray &reply);
};
