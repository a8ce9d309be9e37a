/*
 * Turns an EncodableValue into bytes and back. Encoding visits the variant and appends a type byte
 * followed by the payload to one growing array, recursing for lists and maps; decoding hands the
 * whole message to a StandardCodecReader and accepts it only if one value uses it up. Both
 * directions must agree on size prefixes and padding, so a change to either here needs the same
 * change in the reader.
 */
#include "engine/standard_message_codec.h"

#include "engine/standard_codec_reader.h"

#include <cstring>
#include <limits>
#include <type_traits>

namespace {

template <typename T> void appendRaw(QByteArray &out, T value)
{
    static_assert(std::is_trivially_copyable_v<T>);
    // The wire is little-endian, as is every platform the client runs on.
    static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN);
    char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    out.append(bytes, sizeof(T));
}

// Padding is counted from the start of `out`, so the array must hold this message from its first
// byte; anything put in front would shift the padding away from where the reader looks for it.
void alignTo(QByteArray &out, qsizetype alignment)
{
    const qsizetype mod = out.size() % alignment;
    if (mod != 0)
        out.append(alignment - mod, '\0');
}

template <typename T> void writeTypedList(QByteArray &out, uint8_t type, const std::vector<T> &values)
{
    out.append(char(type));
    StandardMessageCodec::writeSize(out, uint32_t(values.size()));
    // Padding comes after the size and is written even for an empty list, because the reader
    // aligns before it looks at the count. Two int32 values at the start of a message: type at 0,
    // size at 1, zeros at 2 and 3, data from 4.
    alignTo(out, sizeof(T));
    if (!values.empty())
        out.append(reinterpret_cast<const char *>(values.data()), qsizetype(values.size() * sizeof(T)));
}

} // namespace

// Sizes up to 253 fit in one byte; 254 and 255 are markers for a 16-bit or 32-bit size that
// follows. So 253 is the single byte FD, and 300 becomes FE 2C 01.
void StandardMessageCodec::writeSize(QByteArray &out, uint32_t size)
{
    if (size < 254) {
        out.append(char(size));
    } else if (size <= 0xFFFF) {
        out.append(char(254));
        appendRaw(out, uint16_t(size));
    } else {
        out.append(char(255));
        appendRaw(out, size);
    }
}

void StandardMessageCodec::writeValue(QByteArray &out, const EncodableValue &value)
{
    std::visit(
        [&out](const auto &v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
                out.append(char(Null));
            } else if constexpr (std::is_same_v<T, bool>) {
                out.append(char(v ? True : False));
            } else if constexpr (std::is_same_v<T, int32_t>) {
                out.append(char(Int32));
                appendRaw(out, v);
            } else if constexpr (std::is_same_v<T, int64_t>) {
                // Small values take the shorter form, so the width is not kept: an int64_t of 5
                // comes back as an int32_t, while 2147483648 stays 64-bit. Code that reads
                // integers must accept both.
                if (v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max()) {
                    out.append(char(Int32));
                    appendRaw(out, int32_t(v));
                } else {
                    out.append(char(Int64));
                    appendRaw(out, v);
                }
            } else if constexpr (std::is_same_v<T, double>) {
                out.append(char(Float64));
                // A double at the start of a message has its type at 0, seven zero bytes, and its
                // value at 8.
                alignTo(out, 8);
                appendRaw(out, v);
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.append(char(String));
                // The size counts UTF-8 bytes, not characters.
                writeSize(out, uint32_t(v.size()));
                out.append(v.data(), qsizetype(v.size()));
            } else if constexpr (std::is_same_v<T, std::vector<uint8_t>>) {
                out.append(char(Bytes));
                writeSize(out, uint32_t(v.size()));
                out.append(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
            } else if constexpr (std::is_same_v<T, std::vector<int32_t>>) {
                writeTypedList(out, Int32List, v);
            } else if constexpr (std::is_same_v<T, std::vector<int64_t>>) {
                writeTypedList(out, Int64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<double>>) {
                writeTypedList(out, Float64List, v);
            } else if constexpr (std::is_same_v<T, std::vector<float>>) {
                writeTypedList(out, Float32List, v);
            } else if constexpr (std::is_same_v<T, EncodableList>) {
                out.append(char(List));
                writeSize(out, uint32_t(v.size()));
                for (const EncodableValue &element : v)
                    writeValue(out, element);
            } else if constexpr (std::is_same_v<T, EncodableMap>) {
                out.append(char(Map));
                writeSize(out, uint32_t(v.size()));
                // Each key is followed directly by its element, and the count before them is of
                // pairs, not of values.
                for (const auto &[key, element] : v) {
                    writeValue(out, key);
                    writeValue(out, element);
                }
            } else {
                // The condition depends on T, so it fires only when a variant alternative reaches
                // this branch; a newly added type stops the build until it has an encoding.
                static_assert(sizeof(T) == 0, "every alternative must be encoded");
            }
        },
        value.variant());
}

QByteArray StandardMessageCodec::encodeMessage(const EncodableValue &value)
{
    QByteArray out;
    writeValue(out, value);
    return out;
}

CodecResult<EncodableValue> StandardMessageCodec::decodeMessage(const QByteArray &message)
{
    StandardCodecReader reader(message);
    EncodableValue value;
    if (!reader.readValue(value, 0))
        return CodecResult<EncodableValue>::failure(reader.error());
    // No failure has been recorded by this point, so the reason given here is the one that reaches
    // the caller.
    if (!reader.atEnd()) {
        reader.fail("trailing bytes after the value");
        return CodecResult<EncodableValue>::failure(reader.error());
    }
    return CodecResult<EncodableValue>::ok(std::move(value));
}
