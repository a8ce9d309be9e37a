// Exact decimal amounts: reading the service's decimal texts, rounding to cents and arithmetic without loss.
#include <gtest/gtest.h>

#include <optional>

#include "app/utils/money.h"
#include "tests/chat/qstring_printer.h"

namespace money_test {

namespace {

// Reads a literal the tests rely on. A text that does not parse records a failure with the text
// itself and then yields Money(), so the calling test runs on. EXPECT is needed here because
// ASSERT returns without a value and would not compile in a function that returns Money.
Money m(const char *text)
{
    const std::optional<Money> v = Money::parse(QString::fromUtf8(text));
    EXPECT_TRUE(v.has_value()) << text;
    return v.value_or(Money());
}

} // namespace

// Each row is parsed and, if accepted, written back with plainText(), so the row checks the value
// and its one normal spelling together: "00012.3400" must come back as "12.34" and "-0" as "0".
TEST(MoneyParse, DecimalTextsAndWhatIsNoNumber)
{
    struct Case {
        const char *text;
        const char *plain; // nullptr: no number
    };
    const Case cases[] = {
        {"1e2", "100"},
        {" 3 ", "3"},
        {"\t-0.5\n", "-0.5"},
        {"+5", "5"},
        {".5", "0.5"},
        {"5.", "5"},
        {"0.10", "0.1"},
        {"00012.3400", "12.34"},
        {"1E+3", "1000"},
        {"12.5e-3", "0.0125"},
        {"0e99999999999", "0"},
        {"-0", "0"},
        {"123456789012345678", "123456789012345678"},           // 18 digits
        {"0.000123456789012345678", "0.000123456789012345678"}, // leading zeros are no digits of the value
        {"1234567890123456789", nullptr},                       // 19 digits
        {"1.234567890123456789", nullptr},
        {"1,000", nullptr},
        {"\u0661\u0662", nullptr}, // Arabic-Indic digits
        {"\uFF11\uFF12", nullptr}, // full-width digits
        {"", nullptr},
        {"  ", nullptr},
        {".", nullptr},
        {"-", nullptr},
        {"1.2.3", nullptr},
        {"1e", nullptr},
        {"e5", nullptr},
        {"1e2.5", nullptr},
        {"1 000", nullptr},
        {"inf", nullptr},
        {"NaN", nullptr},
        {"0x10", nullptr},
        {"1e65", nullptr}, // beyond the amounts any wallet holds
        {"1e-70", nullptr},
    };
    for (const Case &c : cases) {
        const std::optional<Money> v = Money::parse(QString::fromUtf8(c.text));
        // The message may dereference v because gtest builds it when the expectation fails, which
        // is when v holds a value.
        if (!c.plain) {
            EXPECT_FALSE(v.has_value()) << c.text << " read as " << v->plainText().toStdString();
            continue;
        }
        // Ends the test before the next line dereferences an empty optional.
        ASSERT_TRUE(v.has_value()) << c.text;
        EXPECT_EQ(v->plainText(), QString::fromLatin1(c.plain)) << c.text;
    }
}

// Equality and order must follow the value, not the digits and exponent it was read with: "15e-1"
// equals "1.50", and "1e10" with its single digit is above the eleven digits of "999999999.99".
TEST(MoneyParse, EqualValuesReadFromDifferentTextsAreEqualAndOrdered)
{
    EXPECT_EQ(m("1.50"), m("15e-1"));
    EXPECT_EQ(m("0"), m("-0.000"));
    EXPECT_LT(m("0.1"), m("0.10000001"));
    EXPECT_LT(m("-1"), m("-0.5"));
    EXPECT_LT(m("-0.5"), m("0"));
    EXPECT_GT(m("1e10"), m("999999999.99"));
    EXPECT_LT(m("0.009"), m("0.01"));
    // As doubles these two would be equal: near 1.2e16 neighbouring doubles are 2 apart, so
    // ...567.9 becomes ...568. The comparison has to work on the exact digits.
    EXPECT_GT(m("12345678901234568"), m("12345678901234567.9"));
    EXPECT_TRUE(m("5.").isWhole());
    EXPECT_TRUE(m("1e2").isWhole());
    EXPECT_FALSE(m("5.5").isWhole());
}

TEST(MoneyRounding, Fixed2RoundsTheHalfCentAwayFromZero)
{
    struct Case {
        const char *value;
        const char *fixed;
    };
    // "1.005" and "2.345" have no exact binary form, so a detour through double could lose the
    // half cent. A negative amount that rounds to nothing drops its sign: "-0.004" gives "0.00".
    const Case cases[] = {
        {"2.345", "2.35"},
        {"-2.345", "-2.35"},
        {"2.3449999", "2.34"},
        {"1.005", "1.01"},
        {"0.125", "0.13"},
        {"0.005", "0.01"},
        {"0.0049", "0.00"},
        {"-0.004", "0.00"},
        {"5", "5.00"},
        {"5.", "5.00"},
        {"0.5", "0.50"},
        {"1e2", "100.00"},
        {"0", "0.00"},
        {"-7.1", "-7.10"},
        {"1e-40", "0.00"},
        {"9.995", "10.00"},
        {"123456789012345678", "123456789012345678.00"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m(c.value).fixed2(), QString::fromLatin1(c.fixed)) << c.value;
}

TEST(MoneyRounding, CeilToCentTakesTheNextWholeCentAndKeepsExactCents)
{
    struct Case {
        const char *value;
        const char *cent;
    };
    // The rounding goes towards positive infinity, not away from zero: 0.071 rises to 0.08, while
    // -0.019 rises to -0.01 and -0.001 to 0. Even 1e-40 costs a full cent.
    const Case cases[] = {
        {"0.006", "0.01"},   {"0.07", "0.07"}, {"0.071", "0.08"}, {"0.0700000001", "0.08"}, {"5", "5"},
        {"-0.019", "-0.01"}, {"-0.001", "0"},  {"1e-40", "0.01"}, {"12.3", "12.3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m(c.value).ceilToCent(), m(c.cent)) << c.value;
}

TEST(MoneyArithmetic, ProductsSumsAndShiftsAreExact)
{
    struct Case {
        const char *a;
        char op;
        const char *b;
        const char *result;
    };
    // Results are compared as text because some have more digits than parse() accepts: the square
    // of eighteen nines has 36 digits, and m() would refuse it above 18.
    const Case cases[] = {
        {"0.1", '*', "3", "0.3"},
        {"0.5", '*', "3", "1.5"},
        {"1.1", '*', "1.1", "1.21"},
        {"123456789.123456789", '*', "1000000000", "123456789123456789"},
        {"999999999999999999", '*', "999999999999999999", "999999999999999998000000000000000001"},
        {"0.000000000000000001", '*', "0.000000000000000001", "0.000000000000000000000000000000000001"},
        {"-2.5", '*', "4", "-10"},
        {"0.1", '+', "0.2", "0.3"},
        {"1e20", '+', "0.01", "100000000000000000000.01"},
        {"1", '-', "0.99", "0.01"},
        {"0.3", '-', "0.1", "0.2"},
    };
    for (const Case &c : cases) {
        const Money a = m(c.a);
        const Money b = m(c.b);
        // An op other than '*' and '+' is taken as minus, so a new operator needs its own branch
        // here.
        const std::optional<Money> r = c.op == '*' ? a.times(b) : c.op == '+' ? a.plus(b) : a.minus(b);
        ASSERT_TRUE(r.has_value()) << c.a << c.op << c.b;
        EXPECT_EQ(r->plainText(), QString::fromLatin1(c.result)) << c.a << c.op << c.b;
    }
    // A fee of 0.6 % on 12.34, raised to the next cent: 0.07404 -> 0.08.
    const std::optional<Money> fee = m("12.34").times(m("0.6"));
    // 12.34 times 0.6 is 7.404; the division by 10^2 turns the percentage into the fee.
    ASSERT_TRUE(fee.has_value());
    EXPECT_EQ(fee->dividedByPowerOfTen(2)->plainText(), QStringLiteral("0.07404"));
    EXPECT_EQ(fee->dividedByPowerOfTen(2)->ceilToCent().fixed2(), QStringLiteral("0.08"));
    EXPECT_EQ(m("12345").dividedByPowerOfTen(2)->plainText(), QStringLiteral("123.45"));
    // A negative power multiplies: 1.5 with -3 becomes 1500.
    EXPECT_EQ(m("1.5").dividedByPowerOfTen(-3)->plainText(), QStringLiteral("1500"));
}

TEST(MoneyArithmetic, AResultBeyondTheDigitsItCanHoldIsNone)
{
    // The product still fits with 36 digits. Three times it is
    // 2999999999999999994000000000000000003, which has 37 and must give none instead of a rounded
    // value.
    const std::optional<Money> big = m("999999999999999999").times(m("999999999999999999"));
    ASSERT_TRUE(big.has_value());
    EXPECT_FALSE(big->times(m("3")).has_value());
    // Adding a cent to 10^36 would need 39 digits.
    const std::optional<Money> huge = m("1e18").times(m("1e18"));
    // 10^36 itself is held, so the refusal below comes from the sum and not from its operand.
    ASSERT_TRUE(huge.has_value());
    EXPECT_FALSE(huge->plus(m("0.01")).has_value());
    EXPECT_FALSE(m("1").dividedByPowerOfTen(70).has_value());
    // A zero factor gives zero even beside the 36-digit operand.
    EXPECT_TRUE(Money().times(*big)->isZero());
}

TEST(MoneyText, PlainTextHasNoExponentAndNoTrailingZeros)
{
    EXPECT_EQ(m("100").plainText(), QStringLiteral("100"));
    EXPECT_EQ(m("0.05").plainText(), QStringLiteral("0.05"));
    EXPECT_EQ(m("-1.50").plainText(), QStringLiteral("-1.5"));
    EXPECT_EQ(m("1e-3").plainText(), QStringLiteral("0.001"));
    EXPECT_EQ(m("1e30").plainText(), QStringLiteral("1000000000000000000000000000000"));
    EXPECT_EQ(Money::fromInteger(-42).plainText(), QStringLiteral("-42"));
    // The second argument is the number of decimals: 1999 units with 2 decimals are 19.99.
    EXPECT_EQ(Money::fromUnits(1999, 2)->plainText(), QStringLiteral("19.99"));
}

} // namespace money_test
