#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <cstdint>
#include <optional>

// An exact decimal amount: an integer mantissa over a power of ten. Every amount of the wallet, red packets,
// coins and withdrawals goes through it, so that 0.1 × 3 is 0.3 and a cent is never lost or made up by
// binary rounding. Values are kept normalised (no trailing zero in the mantissa, zero as 0 × 10^0), so two
// equal amounts have equal parts whatever text they were read from.
class Money {
public:
    // Digits a parsed amount may carry; more is no number (it would not survive the service's own types).
    static constexpr int kMaxParsedDigits = 18;
    // Digits any result may carry; an operation whose exact result needs more answers none.
    static constexpr int kMaxDigits = 36;
    // The furthest power of ten a non-zero amount may reach either way.
    static constexpr int kMaxExponent = 64;

    Money() = default;
    static Money fromInteger(std::int64_t value);
    // `units` × 10^-`scale`; none when out of range.
    static std::optional<Money> fromUnits(std::int64_t units, int scale);

    // A decimal number: blanks around it trimmed, an optional sign, ASCII digits with at most one point
    // and at least one digit, an optional exponent ("e" or "E", optional sign, digits). Thousands
    // separators, other digit scripts, "inf" and "nan" are no number; so are more than kMaxParsedDigits
    // significant digits and a non-zero value beyond 10^±kMaxExponent.
    static std::optional<Money> parse(QStringView text);

    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }
    bool isWhole() const { return m_scale <= 0; }

    // Exact; none when the result would need more than kMaxDigits digits or leave the exponent range.
    std::optional<Money> plus(const Money &other) const;
    std::optional<Money> minus(const Money &other) const;
    std::optional<Money> times(const Money &other) const;
    // Exact division by 10^`power` (a negative power multiplies); none out of range.
    std::optional<Money> dividedByPowerOfTen(int power) const;

    // The smallest whole cent not below the amount (0.001 -> 0.01, -0.019 -> -0.01).
    Money ceilToCent() const;
    // Exactly two decimals, the half cent rounded away from zero (2.345 -> "2.35", -2.345 -> "-2.35");
    // zero is "0.00" without a sign.
    QString fixed2() const;
    // The shortest text of the exact value: no exponent, no trailing zeros, no point for a whole amount
    // ("1.5", "100", "-0.05").
    QString plainText() const;

    std::strong_ordering operator<=>(const Money &other) const;
    bool operator==(const Money &other) const = default;

private:
    using Wide = __int128;

    Money(Wide units, int scale) : m_units(units), m_scale(scale) {}
    static std::optional<Money> normalised(Wide units, int scale);

    // value = m_units × 10^-m_scale
    Wide m_units = 0;
    int m_scale = 0;
};
