#pragma once

#include <QByteArray>

#include "engine/codec_result.h"
#include "engine/encodable_value.h"
#include "engine/engine_export.h"

// The standard binary encoding of EncodableValue (little-endian, one type byte per value, float64 and typed
// lists aligned relative to the start of the message).
class ENGINE_EXPORT StandardMessageCodec {
public:
    enum Type : uint8_t {
        Null = 0x00,
        True = 0x01,
        False = 0x02,
        Int32 = 0x03,
        Int64 = 0x04,
        Float64 = 0x06,
        String = 0x07,
        Bytes = 0x08,
        Int32List = 0x09,
        Int64List = 0x0A,
        Float64List = 0x0B,
        List = 0x0C,
        Map = 0x0D,
        Float32List = 0x0E,
    };

    // Nesting deeper than this is rejected on decoding so that hostile input cannot exhaust the stack.
    static constexpr int kMaxDepth = 256;

    static QByteArray encodeMessage(const EncodableValue &value);
    // One whole message: exactly one value and nothing after it.
    static CodecResult<EncodableValue> decodeMessage(const QByteArray &message);

    // Appends one value to a message under construction (alignment is counted from the start of `out`).
    static void writeValue(QByteArray &out, const EncodableValue &value);
    static void writeSize(QByteArray &out, uint32_t size);
};
