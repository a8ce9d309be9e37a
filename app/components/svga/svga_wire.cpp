/*
 * Decodes a protobuf message by moving one cursor, m_pos, forward through a byte range up to
 * m_end. The caller loops on next(), which stores a field's number and wire type, then must
 * consume the value with a matching read or skip(); otherwise the next key would be read from
 * inside that value. Keys, lengths and plain numbers all go through varint(), which therefore does
 * not check the stored type as the other typed reads do.
 */
#include "app/components/svga/svga_wire.h"

#include "app/components/svga/svga_movie.h"

#include <cstring>

SvgaWire::SvgaWire(const char *data, qsizetype size) : SvgaWire(data, size, 0) {}

SvgaWire::SvgaWire(const char *data, qsizetype size, int depth)
    : m_pos(data), m_end(data + size), m_depth(depth)
{
    if (depth > kMaxDepth)
        throw SvgaError("messages nested deeper than " + std::to_string(kMaxDepth));
}

bool SvgaWire::next()
{
    if (atEnd())
        return false;
    // A key of 0x1A (26) is field 3 (26 >> 3) with type 2 (26 & 7), Delimited.
    const std::uint64_t key = varint();
    m_field = std::uint32_t(key >> 3);
    m_type = std::uint32_t(key & 7);
    if (m_field == 0 || key >> 32)
        throw SvgaError("a field number out of range");
    return true;
}

std::uint64_t SvgaWire::varint()
{
    std::uint64_t value = 0;
    // Each byte adds seven bits, lowest group first, and a clear top bit ends the number: 0x85
    // 0x02 gives 5 + (2 << 7) = 261.
    for (int shift = 0; shift < 64; shift += 7) {
        if (m_pos >= m_end)
            throw SvgaError("a number cut off at the end");
        const auto byte = std::uint8_t(*m_pos++);
        value |= std::uint64_t(byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
    throw SvgaError("a number longer than ten bytes");
}

void SvgaWire::expect(WireType type) const
{
    if (m_type != type)
        throw SvgaError("field " + std::to_string(m_field) + " has the wrong wire type");
}

float SvgaWire::fixed32Float()
{
    expect(Fixed32);
    if (m_end - m_pos < 4)
        throw SvgaError("a float cut off at the end");
    // The wire is little-endian, as is every platform this client builds for.
    unsigned char raw[4];
    std::memcpy(raw, m_pos, 4);
    m_pos += 4;
    const std::uint32_t bits = std::uint32_t(raw[0]) | std::uint32_t(raw[1]) << 8 |
                               std::uint32_t(raw[2]) << 16 | std::uint32_t(raw[3]) << 24;
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

std::pair<const char *, qsizetype> SvgaWire::delimited()
{
    expect(Delimited);
    const std::uint64_t length = varint();
    // Compared unsigned before the cast, so a huge length cannot turn into a negative qsizetype.
    if (length > std::uint64_t(m_end - m_pos))
        throw SvgaError("field " + std::to_string(m_field) + " is longer than what is left");
    const char *start = m_pos;
    m_pos += qsizetype(length);
    return {start, qsizetype(length)};
}

QByteArray SvgaWire::bytes()
{
    const auto [start, size] = delimited();
    return QByteArray(start, size);
}

QString SvgaWire::string()
{
    const auto [start, size] = delimited();
    return QString::fromUtf8(start, size);
}

// The parent's cursor is already past the payload, so the parent can go on even if the child is
// not read to its end.
SvgaWire SvgaWire::message()
{
    const auto [start, size] = delimited();
    return SvgaWire(start, size, m_depth + 1);
}

void SvgaWire::skip()
{
    switch (m_type) {
    case Varint:
        varint();
        return;
    case Fixed64:
        if (m_end - m_pos < 8)
            throw SvgaError("a fixed value cut off at the end");
        m_pos += 8;
        return;
    case Delimited:
        delimited();
        return;
    case Fixed32:
        if (m_end - m_pos < 4)
            throw SvgaError("a fixed value cut off at the end");
        m_pos += 4;
        return;
    default:
        throw SvgaError("unsupported wire type " + std::to_string(m_type));
    }
}
