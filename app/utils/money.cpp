/*
 * Does exact decimal arithmetic on an integer m_units and a scale, the value being m_units /
 * 10^m_scale: 12.5 is 125 with scale 1. Nonzero results pass through normalised, which strips
 * trailing zeros and refuses what is out of range, so the arithmetic yields nullopt instead of a
 * rounded or overflowed amount. Only ceilToCent and fixed2 round.
 */
#include "app/utils/money.h"

#include <algorithm>
#include <string>

namespace {

using Wide = __int128;

// 10^38 is the largest power that fits in 128 bits, so callers bound n first.
Wide moneyPow10(int n)
{
    Wide p = 1;
    for (int i = 0; i < n; ++i)
        p *= 10;
    return p;
}

Wide moneyAbs(Wide v)
{
    return v < 0 ? -v : v;
}

int moneyDigitCount(Wide v)
{
    v = moneyAbs(v);
    // Zero counts as one digit.
    int n = 1;
    while (v >= 10) {
        v /= 10;
        ++n;
    }
    return n;
}

std::string moneyDigits(Wide v)
{
    v = moneyAbs(v);
    std::string s;
    // The body runs once even for zero, which gives "0" and not an empty string.
    do {
        s.insert(s.begin(), char('0' + int(v % 10)));
        v /= 10;
    } while (v != 0);
    return s;
}

bool moneyIsDigit(QChar c)
{
    // Only ASCII digits pass; QChar::isDigit would also accept other scripts, whose codes the
    // subtraction of '0' in parse cannot convert.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

} // namespace

Money Money::fromInteger(std::int64_t value)
{
    // 19 digits at most: always within range.
    return *normalised(Wide(value), 0);
}

std::optional<Money> Money::fromUnits(std::int64_t units, int scale)
{
    return normalised(Wide(units), scale);
}

std::optional<Money> Money::normalised(Wide units, int scale)
{
    // Zero has to leave here, since the loop below would never end for it.
    if (units == 0)
        return Money();
    // 1200 with scale 2 becomes 12 with scale 0; 1200 with scale 0 becomes 12 with scale -2.
    while (units % 10 == 0) {
        units /= 10;
        --scale;
    }
    // digits - 1 - scale is the power of ten of the leading digit: for 12.5 it is 3 - 1 - 1 = 1,
    // the tens.
    const int digits = moneyDigitCount(units);
    // Every digit must lie between 10^-kMaxExponent and 10^kMaxExponent.
    if (digits > kMaxDigits || scale > kMaxExponent || digits - 1 - scale > kMaxExponent)
        return std::nullopt;
    return Money(units, scale);
}

std::optional<Money> Money::parse(QStringView text)
{
    // Accepts an optional sign, digits with at most one point, and an optional exponent: ".5",
    // "5." and "1e3" parse, while ".", "1e" and "1 2" give nullopt.
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    std::string digits;
    std::int64_t fractionDigits = 0;
    bool point = false;
    bool anyDigit = false;
    for (; i < t.size(); ++i) {
        const QChar c = t[i];
        if (moneyIsDigit(c)) {
            anyDigit = true;
            if (point)
                ++fractionDigits;
            // Leading zeros carry no value; the count of fraction digits keeps their place.
            if (!digits.empty() || c != QLatin1Char('0'))
                digits.push_back(char(c.unicode()));
        } else if (c == QLatin1Char('.') && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit)
        return std::nullopt;
    std::int64_t exponent = 0;
    if (i < t.size() && (t[i] == QLatin1Char('e') || t[i] == QLatin1Char('E'))) {
        ++i;
        bool negativeExponent = false;
        if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
            negativeExponent = t[i] == QLatin1Char('-');
            ++i;
        }
        const qsizetype start = i;
        for (; i < t.size() && moneyIsDigit(t[i]); ++i) {
            // Past a million the value is out of range anyway (or zero): stop growing.
            if (exponent < 1000000)
                exponent = exponent * 10 + (t[i].unicode() - '0');
        }
        if (i == start)
            return std::nullopt;
        if (negativeExponent)
            exponent = -exponent;
    }
    if (i != t.size())
        return std::nullopt;
    // For "1.50e1" the digits are 150 and the scale 2 - 1 = 1; dropping the zero leaves 15 with
    // scale 0. Zeros dropped here do not count against kMaxParsedDigits.
    std::int64_t scale = fractionDigits - exponent;
    while (!digits.empty() && digits.back() == '0') {
        digits.pop_back();
        --scale;
    }
    // Nothing but zeros was read, so the value is zero whatever the exponent or sign.
    if (digits.empty())
        return Money();
    if (int(digits.size()) > kMaxParsedDigits)
        return std::nullopt;
    // Tested while still 64-bit, so the cast to int below loses nothing; normalised then applies
    // the exact range.
    if (scale > kMaxExponent || scale < -kMaxExponent - kMaxDigits)
        return std::nullopt;
    Wide units = 0;
    for (char d : digits)
        units = units * 10 + (d - '0');
    return normalised(negative ? -units : units, int(scale));
}

std::optional<Money> Money::plus(const Money &other) const
{
    // The finer scale wins: 1.5 + 0.25 becomes 150 + 25 = 175 with scale 2.
    const int scale = std::max(m_scale, other.m_scale);
    const Money *parts[] = {this, &other};
    Wide aligned[2];
    for (int k = 0; k < 2; ++k) {
        const Money &m = *parts[k];
        const int shift = scale - m.m_scale;
        // Checked before multiplying, so the aligned value cannot overflow. Zero is exempt because
        // it needs no shift.
        if (m.m_units != 0 && moneyDigitCount(m.m_units) + shift > kMaxDigits)
            return std::nullopt;
        aligned[k] = m.m_units == 0 ? 0 : m.m_units * moneyPow10(shift);
    }
    return normalised(aligned[0] + aligned[1], scale);
}

std::optional<Money> Money::minus(const Money &other) const
{
    return plus(Money(-other.m_units, other.m_scale));
}

std::optional<Money> Money::times(const Money &other) const
{
    if (isZero() || other.isZero())
        return Money();
    // Factors of up to 38 digits together stay below 2^127.
    if (moneyDigitCount(m_units) + moneyDigitCount(other.m_units) > 38)
        return std::nullopt;
    // 1.5 times 0.2 is 15 * 2 = 30 with scale 2, normalised to 3 with scale 1.
    return normalised(m_units * other.m_units, m_scale + other.m_scale);
}

std::optional<Money> Money::dividedByPowerOfTen(int power) const
{
    if (isZero())
        return Money();
    // A power this large would push any nonzero amount out of range, and refusing it early keeps
    // the sum of scales from overflowing int.
    if (power > 2 * kMaxExponent + kMaxDigits || power < -(2 * kMaxExponent + kMaxDigits))
        return std::nullopt;
    return normalised(m_units, m_scale + power);
}

Money Money::ceilToCent() const
{
    if (m_scale <= 2)
        return *this;
    const int drop = m_scale - 2;
    Wide cents = 0;
    // Holds as it stands when drop exceeds kMaxDigits: the amount is then less than a cent, so a
    // positive one rounds up to 0.01.
    bool rest = m_units != 0;
    if (drop <= kMaxDigits) {
        const Wide unit = moneyPow10(drop);
        cents = m_units / unit; // toward zero: already the ceiling for a negative amount
        rest = m_units % unit != 0;
    }
    // 12.341 gives 1234 with a rest and becomes 12.35; -12.341 stays at -12.34.
    if (rest && m_units > 0)
        ++cents;
    return *normalised(cents, 2);
}

QString Money::fixed2() const
{
    std::string cents;
    if (m_scale <= 2) {
        // Pads up to whole cents: 7 with scale 0 becomes "700", later "7.00".
        cents = moneyDigits(m_units) + std::string(std::size_t(2 - m_scale), '0');
        if (m_units == 0)
            cents = "0";
    } else {
        const int drop = m_scale - 2;
        Wide whole = 0;
        if (drop <= kMaxDigits) {
            const Wide unit = moneyPow10(drop);
            const Wide magnitude = moneyAbs(m_units);
            whole = magnitude / unit;
            // Halves round away from zero, as the magnitude is what is rounded: -0.125 gives
            // "-0.13". Beyond kMaxDigits the amount is under half a cent and stays 0.
            if (2 * (magnitude % unit) >= unit)
                ++whole;
        }
        cents = moneyDigits(whole);
    }
    // Keeps -0.004 from printing as "-0.00".
    const bool zero = cents.find_first_not_of('0') == std::string::npos;
    // At least one digit must stand before the point: "5" becomes "005", then "0.05".
    if (cents.size() < 3)
        cents.insert(0, 3 - cents.size(), '0');
    cents.insert(cents.size() - 2, 1, '.');
    if (m_units < 0 && !zero)
        cents.insert(0, 1, '-');
    return QString::fromLatin1(cents.data(), qsizetype(cents.size()));
}

QString Money::plainText() const
{
    std::string s = moneyDigits(m_units);
    // By scale: 12 with -2 gives "1200", 5 with 3 gives "0.005", 125 with 1 gives "12.5".
    if (m_scale <= 0) {
        if (m_units != 0)
            s.append(std::size_t(-m_scale), '0');
    } else if (std::size_t(m_scale) >= s.size()) {
        s = "0." + std::string(std::size_t(m_scale) - s.size(), '0') + s;
    } else {
        s.insert(s.size() - std::size_t(m_scale), 1, '.');
    }
    if (m_units < 0)
        s.insert(0, 1, '-');
    return QString::fromLatin1(s.data(), qsizetype(s.size()));
}

std::strong_ordering Money::operator<=>(const Money &other) const
{
    const int signA = m_units < 0 ? -1 : (m_units > 0 ? 1 : 0);
    const int signB = other.m_units < 0 ? -1 : (other.m_units > 0 ? 1 : 0);
    if (signA != signB || signA == 0)
        return signA <=> signB;
    // Same sign: compare the magnitudes by the place of their leading digit first, so aligning the two
    // never needs more digits than the longer mantissa has.
    const int leadA = moneyDigitCount(m_units) - m_scale;
    const int leadB = moneyDigitCount(other.m_units) - other.m_scale;
    std::strong_ordering magnitude = leadA <=> leadB;
    if (magnitude == 0) {
        // Reached only when the leading places match: 12.5 and 13 both have 2, so 125 is compared
        // with 130.
        const int scale = std::max(m_scale, other.m_scale);
        const Wide a = moneyAbs(m_units) * moneyPow10(scale - m_scale);
        const Wide b = moneyAbs(other.m_units) * moneyPow10(scale - other.m_scale);
        magnitude = a < b ? std::strong_ordering::less
                          : (a > b ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
    if (signA > 0)
        return magnitude;
    // For two negatives the larger magnitude is the smaller value, so the order is flipped.
    return 0 <=> magnitude;
}
