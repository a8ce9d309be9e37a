#include "engine/standard_codec_reader.h"

#include <QStringDecoder>

#include <algorithm>

#include "engine/standard_message_codec.h"

bool StandardCodecReader::readValue(EncodableValue &value, int depth)
{
    if (depth > StandardMessageCodec::kMaxDepth)
        return fail("values nested too deeply");
    uint8_t type = 0;
    if (!readByte(type))
        return false;
    switch (type) {
    case StandardMessageCodec::Null:
        value = std::monostate{};
        return true;
    case StandardMessageCodec::True:
        value = true;
        return true;
    case StandardMessageCodec::False:
        value = false;
        return true;
    case StandardMessageCodec::Int32: {
        int32_t v = 0;
        if (!readRaw(v))
            return false;
        value = v;
        return true;
    }
    case StandardMessageCodec::Int64: {
        int64_t v = 0;
        if (!readRaw(v))
            return false;
        value = v;
        return true;
    }
    case StandardMessageCodec::Float64: {
        double v = 0;
        if (!align(8) || !readRaw(v))
            return false;
        value = v;
        return true;
    }
    case StandardMessageCodec::String: {
        uint32_t size = 0;
        const char *start = nullptr;
        if (!readSize(size) || !readBytes(qsizetype(size), start))
            return false;
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        [[maybe_unused]] const QString checked = decoder.decode(QByteArrayView(start, size));
        if (decoder.hasError())
            return fail("text is not valid UTF-8");
        value = std::string(start, size);
        return true;
    }
    case StandardMessageCodec::Bytes: {
        uint32_t size = 0;
        const char *start = nullptr;
        if (!readSize(size) || !readBytes(qsizetype(size), start))
            return false;
        value = std::vector<uint8_t>(reinterpret_cast<const uint8_t *>(start),
                                     reinterpret_cast<const uint8_t *>(start) + size);
        return true;
    }
    case StandardMessageCodec::Int32List: {
        std::vector<int32_t> v;
        if (!readTypedList(v))
            return false;
        value = std::move(v);
        return true;
    }
    case StandardMessageCodec::Int64List: {
        std::vector<int64_t> v;
        if (!readTypedList(v))
            return false;
        value = std::move(v);
        return true;
    }
    case StandardMessageCodec::Float64List: {
        std::vector<double> v;
        if (!readTypedList(v))
            return false;
        value = std::move(v);
        return true;
    }
    case StandardMessageCodec::Float32List: {
        std::vector<float> v;
        if (!readTypedList(v))
            return false;
        value = std::move(v);
        return true;
    }
    case StandardMessageCodec::List: {
        uint32_t count = 0;
        if (!readSize(count))
            return false;
        // Every element takes at least one byte: a larger count cannot be honest.
        if (count > uint64_t(remaining()))
            return fail("list longer than the message");
        EncodableList list;
        // The count is only bounded by the bytes left, which every nesting level could claim again; reserve
        // a little up front and let the list grow, so memory stays proportional to what is actually read.
        list.reserve(std::min<uint32_t>(count, 256));
        for (uint32_t i = 0; i < count; ++i) {
            EncodableValue element;
            if (!readValue(element, depth + 1))
                return false;
            list.push_back(std::move(element));
        }
        value = std::move(list);
        return true;
    }
    case StandardMessageCodec::Map: {
        uint32_t count = 0;
        if (!readSize(count))
            return false;
        if (uint64_t(count) * 2 > uint64_t(remaining()))
            return fail("map longer than the message");
        EncodableMap map;
        for (uint32_t i = 0; i < count; ++i) {
            EncodableValue key;
            EncodableValue element;
            if (!readValue(key, depth + 1) || !readValue(element, depth + 1))
                return false;
            // Keys are ordered by EncodableValue::compare, one pass per comparison, so inserting stays
            // proportional to the key sizes however deeply the keys nest. Integer keys of either width
            // with the same value are one key (see EncodableValue).
            if (!map.emplace(std::move(key), std::move(element)).second)
                return fail("duplicate map key");
        }
        value = std::move(map);
        return true;
    }
    default:
        return fail("unknown type byte " + std::to_string(type));
    }
}
