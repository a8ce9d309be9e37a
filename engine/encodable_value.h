#pragma once

#include <QString>

#include <concepts>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/engine_export.h"

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;
using EncodableMap = std::map<EncodableValue, EncodableValue>;

// The alternatives follow the order of the standard codec's type table, so values of different types compare
// in a stable order (map keys). Text is UTF-8; std::vector<uint8_t> is the byte string.
using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      std::vector<uint8_t>, std::vector<int32_t>, std::vector<int64_t>,
                                      std::vector<double>, EncodableList, EncodableMap, std::vector<float>>;

// A value that the standard message codec can carry. Text is UTF-8 in a std::string; QString converts at the
// edges (fromQString / toQString).
//
// The variant is a member rather than a base: with a base class, C++20's three-way comparison of the
// recursive list and map types would depend on itself.
class ENGINE_EXPORT EncodableValue {
public:
    EncodableValue() = default;
    template <typename T>
    requires(!std::same_as<std::remove_cvref_t<T>, EncodableValue> &&
             std::is_constructible_v<EncodableVariant, T>) EncodableValue(T &&value)
        : m_value(std::forward<T>(value))
    {
    }
    // Without these a string literal could become a bool and a long long would be ambiguous.
    EncodableValue(const char *text) : m_value(std::string(text)) {}
    EncodableValue(long long value) : m_value(static_cast<int64_t>(value)) {}

    static EncodableValue fromQString(const QString &text) { return EncodableValue(text.toStdString()); }

    template <typename T> bool is() const { return std::holds_alternative<T>(m_value); }
    // The value as T; throws std::bad_variant_access for another type.
    template <typename T> const T &get() const { return std::get<T>(m_value); }
    template <typename T> const T *getIf() const { return std::get_if<T>(&m_value); }

    bool isNull() const { return is<std::monostate>(); }
    // True for both the 32-bit and the 64-bit integer alternative.
    bool isInteger() const;
    // The integer value widened to 64 bits with its sign; 0 when the value is no integer.
    int64_t longValue() const;
    // The text as a QString; an empty string when the value is no text.
    QString toQString() const;

    const EncodableVariant &variant() const { return m_value; }
    EncodableVariant &variant() { return m_value; }
    std::size_t index() const { return m_value.index(); }

    friend bool operator==(const EncodableValue &a, const EncodableValue &b)
    {
        return a.m_value == b.m_value;
    }
    friend bool operator<(const EncodableValue &a, const EncodableValue &b) { return a.m_value < b.m_value; }

private:
    EncodableVariant m_value;
};
