/*
 * Walks a cursor over one encoded message and turns its bytes into values. readValue takes a type
 * byte, calls the smaller readers for what follows, and recurses for lists and maps. They share
 * m_pos and m_error, and a false return is passed straight up, so the first failure ends the
 * decode.
 */
#pragma once

#include <QByteArray>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

// Reads values of the standard codec from untrusted bytes. Every read checks the remaining length first;
// alignment is counted from the start of the message, as the writer counts it.
class StandardCodecReader {
public:
    explicit StandardCodecReader(const QByteArray &data) : m_data(data) {}

    bool atEnd() const { return m_pos == m_data.size(); }
    qsizetype remaining() const { return m_data.size() - m_pos; }
    const std::string &error() const { return m_error; }

    bool fail(std::string reason)
    {
        // The first reason stays, since it is the one that explains the failure; the offset is
        // where the cursor stood then.
        if (m_error.empty())
            m_error = std::move(reason) + " at offset " + std::to_string(m_pos);
        return false;
    }

    bool readByte(uint8_t &byte)
    {
        if (remaining() < 1)
            return fail("unexpected end of message");
        byte = uint8_t(m_data[m_pos++]);
        return true;
    }

    template <typename T> bool readRaw(T &value)
    {
        if (remaining() < qsizetype(sizeof(T)))
            return fail("unexpected end of message");
        // Copied rather than cast because the position may be unaligned: an Int32 at the start of
        // a message has its payload at offset 1.
        std::memcpy(&value, m_data.constData() + m_pos, sizeof(T));
        m_pos += sizeof(T);
        return true;
    }

    // Hands out a pointer into the message itself, so `start` is good only as long as that buffer
    // is.
    bool readBytes(qsizetype count, const char *&start)
    {
        if (count < 0 || remaining() < count)
            return fail("length exceeds the message");
        start = m_data.constData() + m_pos;
        m_pos += count;
        return true;
    }

    bool align(qsizetype alignment)
    {
        // With the cursor at 1 and an alignment of 8, mod is 1 and 7 bytes are skipped; their
        // content is not checked.
        const qsizetype mod = m_pos % alignment;
        if (mod == 0)
            return true;
        const qsizetype pad = alignment - mod;
        if (remaining() < pad)
            return fail("unexpected end of message in padding");
        m_pos += pad;
        return true;
    }

    bool readSize(uint32_t &size)
    {
        uint8_t first = 0;
        if (!readByte(first))
            return false;
        if (first < 254) {
            size = first;
            return true;
        }
        if (first == 254) {
            uint16_t s = 0;
            if (!readRaw(s))
                return false;
            size = s;
            return true;
        }
        return readRaw(size);
    }

    template <typename T> bool readTypedList(std::vector<T> &values)
    {
        uint32_t count = 0;
        if (!readSize(count) || !align(sizeof(T)))
            return false;
        // Multiplied in 64 bits so the product cannot wrap, and checked before the resize so that
        // a false count allocates nothing.
        if (uint64_t(count) * sizeof(T) > uint64_t(remaining()))
            return fail("typed list longer than the message");
        values.resize(count);
        if (count > 0)
            std::memcpy(values.data(), m_data.constData() + m_pos, count * sizeof(T));
        m_pos += qsizetype(count) * qsizetype(sizeof(T));
        return true;
    }

    // One value of any type; `depth` bounds the nesting of lists and maps.
    bool readValue(EncodableValue &value, int depth = 0);

private:
    // A reference, not a copy: the array must outlive the reader.
    const QByteArray &m_data;
    qsizetype m_pos = 0;
    std::string m_error;
};
