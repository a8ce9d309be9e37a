#pragma once

#include <QString>

#include <compare>
#include <concepts>
#include <cstdint>
#include <exception>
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
// Ordering and equality (map keys): values order first by type, in the order of the variant, except that
// the 32-bit and the 64-bit integer are one kind ordered by their value. The wire cannot keep them apart (a
// small int64 travels as int32), so int32 5 and int64 5 are the same map key: a message carrying both is
// refused as a duplicate key, and decode(encode(v)) == v holds for every value that decodes. Floating-point
// numbers order by IEEE 754 totalOrder (-0.0 before 0.0, NaNs at the ends), so every value has a place and a
// double key survives a round trip bit for bit. Lists, maps and typed lists compare lexicographically.
//
// The comparison visits each element at most once: the operators of std::variant and std::vector would go
// through a synthesised three-way compare that calls operator< twice per element, which doubles the work at
// every nesting level of a list or map key.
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

    // The ordering described above, in one pass over both values.
    static std::strong_ordering compare(const EncodableValue &a, const EncodableValue &b);

    friend bool operator==(const EncodableValue &a, const EncodableValue &b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const EncodableValue &a, const EncodableValue &b)
    {
        return compare(a, b);
    }

private:
    EncodableVariant m_value;
};

// Counts the element visits of every EncodableValue::compare on the calling thread while it exists, so a
// test can bound the work of decoding (map keys are compared inside std::map) without timing it. With a
// budget, the comparison that exceeds it throws EncodableCompareBudgetExceeded, so runaway work fails a
// test instead of hanging it. Counters nest; the innermost one counts.
class ENGINE_EXPORT EncodableCompareCounter {
public:
    explicit EncodableCompareCounter(std::uint64_t budget = 0);
    ~EncodableCompareCounter();
    EncodableCompareCounter(const EncodableCompareCounter &) = delete;
    EncodableCompareCounter &operator=(const EncodableCompareCounter &) = delete;

    std::uint64_t steps() const { return m_steps; }

private:
    friend class EncodableValue;
    void step();

    std::uint64_t m_budget;
    std::uint64_t m_steps = 0;
    EncodableCompareCounter *m_outer;
};

struct EncodableCompareBudgetExceeded : std::exception {
    const char *what() const noexcept override { return "comparison budget exceeded"; }
};
