#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>

// A reader of the protobuf wire format over a byte range, for the movie decoder: varints, 32- and 64-bit
// fixed values and length-delimited fields. Every length is checked against what is left, and a
// sub-message may nest at most kMaxDepth deep; a breach throws SvgaError. The bytes must outlive it.
class SvgaWire {
public:
    static constexpr int kMaxDepth = 8;

    enum WireType : std::uint32_t { Varint = 0, Fixed64 = 1, Delimited = 2, Fixed32 = 5 };

    // The outermost message.
    SvgaWire(const char *data, qsizetype size);

    bool atEnd() const { return m_pos >= m_end; }
    // Reads the next field's key; false at the end of the message.
    bool next();
    std::uint32_t field() const { return m_field; }
    std::uint32_t wireType() const { return m_type; }

    std::uint64_t varint();
    float fixed32Float();
    // The payload of a length-delimited field.
    QByteArray bytes();
    QString string();
    // A sub-message: a reader over the length-delimited payload, one level deeper.
    SvgaWire message();
    // Skips the current field whatever its type.
    void skip();

    int depth() const { return m_depth; }

private:
    SvgaWire(const char *data, qsizetype size, int depth);
    void expect(WireType type) const;
    // The payload of a length-delimited field, checked against what is left.
    std::pair<const char *, qsizetype> delimited();

    const char *m_pos;
    const char *m_end;
    int m_depth;
    std::uint32_t m_field = 0;
    std::uint32_t m_type = 0;
};
