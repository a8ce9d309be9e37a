#pragma once

#include <optional>
#include <string>
#include <utility>

// The outcome of decoding untrusted bytes: a value, or the reason it could not be read.
template <typename T> class CodecResult {
public:
    static CodecResult ok(T value)
    {
        CodecResult r;
        r.m_value = std::move(value);
        return r;
    }
    static CodecResult failure(std::string error)
    {
        CodecResult r;
        r.m_error = std::move(error);
        return r;
    }

    bool isOk() const { return m_value.has_value(); }
    explicit operator bool() const { return isOk(); }
    const T &value() const { return *m_value; }
    T &value() { return *m_value; }
    const T &operator*() const { return *m_value; }
    const T *operator->() const { return &*m_value; }
    const std::string &error() const { return m_error; }

private:
    std::optional<T> m_value;
    std::string m_error;
};
