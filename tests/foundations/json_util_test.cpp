/*
 * Tests how json_util reads and writes JSON: the nesting bound of parse(), the strict and tolerant
 * reads of members, the string writer and the reader for flat objects. Several cases compare two
 * routes to the same result, appendString() with dump() and parseFlatObject() with parse(), so
 * that the faster route can't drift from the general one unnoticed. Tables of named inputs carry
 * most of the edge cases, with the name printed on failure. The depth refusal handler is shared
 * state, and the test that replaces it puts the former one back.
 */
#include <gtest/gtest.h>

#include <iterator>

#include "app/utils/json_flat.h"
#include "app/utils/json_util.h"
#include "tests/support/deep_json.h"

namespace json_util_test {

TEST(JsonUtil, ParseRejectsNonJsonWithoutThrowing)
{
    // Empty input and bytes that are not UTF-8 count as failures like broken syntax does: the
    // result is an empty optional.
    for (const char *bad : {"", "{", "nul", "{\"a\":}", "\xff\xfe"})
        EXPECT_FALSE(json_util::parse(QByteArray(bad)).has_value()) << bad;
    EXPECT_TRUE(json_util::parse(QStringLiteral("{\"a\":1}")).has_value());
}

// The bound is on the nesting of the text as written: brackets in strings and escaped quotes do not count,
// and the deep value may stand before or after the other keys.
TEST(JsonUtil, ParseReadsNestingUpToTheBoundAndRefusesDeeper)
{
    using deep_json::arrays;
    // The rows below are built from the constant, so they would follow any new value; the
    // assertion makes a change of the bound show up here.
    const int bound = json_util::kMaxDepth;
    ASSERT_EQ(bound, 256);
    const QString object = QStringLiteral(R"({"a":"x","b":2})");
    // The object is one level and the arrays add bound - 1, which lands exactly on 256. Counting
    // any bracket inside the text, or ending the text at the escaped quote, would push the result
    // past the bound or misread what follows.
    const QString bracketsInText =
        QStringLiteral(R"({"t":"[[[{{{\"[[[","n":)") + arrays(bound - 1) + QStringLiteral("}");
    struct Case {
        const char *name;
        QString text;
        bool read;
    };
    // Each {"k":[ opens two levels, so 256 / 2 + 1 = 129 repeats reach 258. The row with 5001
    // siblings never goes deeper than 2, which holds only if closing a bracket lowers the count
    // again. The row that is never closed is refused for its depth, whatever its end looks like.
    const Case cases[] = {
        {"10 deep", arrays(10), true},
        {"at the bound", arrays(bound), true},
        {"one past the bound", arrays(bound + 1), false},
        {"objects and arrays mixed past the bound",
         QString(QStringLiteral("{\"k\":[")).repeated(bound / 2 + 1) + QStringLiteral("1") +
             QString(QStringLiteral("]}")).repeated(bound / 2 + 1),
         false},
        {"deep key first, at the bound", deep_json::withDeepKey(object, bound, true), true},
        {"deep key last, at the bound", deep_json::withDeepKey(object, bound, false), true},
        {"deep key first, past the bound", deep_json::withDeepKey(object, bound + 1, true), false},
        {"deep key last, past the bound", deep_json::withDeepKey(object, bound + 1, false), false},
        {"100000 deep, then a key", deep_json::withDeepKey(object, 100000, true), false},
        {"1000000 deep, then a key", deep_json::withDeepKey(object, 1000000, true), false},
        {"1000000 deep, unclosed", QString(1000000, QLatin1Char('[')), false},
        {"brackets and an escaped quote inside a text", bracketsInText, true},
        {"many siblings at depth 2",
         QStringLiteral("[") + QStringLiteral("[1],").repeated(5000) + QStringLiteral("[1]]"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // One flag serves both the nesting check and parse(), because every row within the bound
        // is also valid JSON. A row with broken syntax but little nesting would need two flags.
        EXPECT_EQ(json_util::nestingWithin(QStringView(c.text)), c.read);
        // The UTF-8 overload must judge the text as the UTF-16 one does.
        EXPECT_EQ(json_util::nestingWithin(QByteArrayView(c.text.toUtf8())), c.read);
        const std::optional<Json> parsed = json_util::parse(c.text);
        EXPECT_EQ(parsed.has_value(), c.read);
        // Only the rows built from the object have "b". Reading 2 shows that the key next to the
        // deep value survived, on whichever side that value stands.
        if (parsed && parsed->is_object() && parsed->contains("b"))
            EXPECT_EQ(json_util::integer(*parsed, "b"), 2);
    }
}

namespace {
// The handler is a plain function with no state of its own, so the count lives outside it and the
// test must reset it before use.
int refusals = 0;
void countRefusal(QByteArrayView)
{
    ++refusals;
}
} // namespace

TEST(JsonUtil, EachTextRefusedForItsDepthReachesTheRefusalHandler)
{
    refusals = 0;
    // The setter returns the handler it replaces, which is kept for the last line of the test.
    const json_util::DepthRefusalHandler before = json_util::setDepthRefusalHandler(&countRefusal);
    EXPECT_TRUE(json_util::parse(deep_json::arrays(json_util::kMaxDepth)).has_value());
    EXPECT_FALSE(json_util::parse(QStringLiteral("[[1]")).has_value()); // not JSON, but not too deep
    EXPECT_EQ(refusals, 0);
    // The two refusals come through different overloads, QString and UTF-8 bytes, and both must be
    // counted.
    EXPECT_FALSE(json_util::parse(deep_json::arrays(json_util::kMaxDepth + 1)).has_value());
    EXPECT_FALSE(json_util::parse(deep_json::arrays(100000).toUtf8()).has_value());
    EXPECT_EQ(refusals, 2);
    EXPECT_EQ(json_util::setDepthRefusalHandler(nullptr), &countRefusal);
    // With no handler set the text is still refused; only the report is gone, so the count stays
    // at 2.
    EXPECT_FALSE(json_util::parse(deep_json::arrays(json_util::kMaxDepth + 1)).has_value());
    EXPECT_EQ(refusals, 2);
    // The checks above are all non-fatal, so this line is reached even when one of them fails.
    json_util::setDepthRefusalHandler(before);
}

TEST(JsonUtil, DumpKeepsInsertionOrderAndUtf8)
{
    Json j;
    j["zeta"] = 1;
    j["alpha"] = QStringLiteral("你好");
    j["mid"] = true;
    EXPECT_EQ(json_util::dump(j), QStringLiteral("{\"zeta\":1,\"alpha\":\"你好\",\"mid\":true}"));
}

TEST(JsonUtil, StrictReadsTellKindsApart)
{
    // Dereferenced without a check, so this text has to stay valid JSON. "big" is the largest
    // unsigned 64-bit value and does not fit a signed one.
    const Json j = *json_util::parse(
        QByteArray(R"({"t":"x","i":3,"f":1.5,"b":true,"n":null,"big":18446744073709551615,"neg":-2})"));
    EXPECT_EQ(json_util::strictText(j, "t").value, QStringLiteral("x"));
    EXPECT_TRUE(json_util::strictText(j, "i").error);
    // A JSON null reads like a missing key: no value, but no error either. An error is kept for a
    // value of the wrong kind, as with "i" above.
    EXPECT_FALSE(json_util::strictText(j, "n").present());
    EXPECT_TRUE(json_util::strictText(j, "n").ok());
    EXPECT_FALSE(json_util::strictText(j, "missing").present());

    EXPECT_EQ(json_util::strictInteger(j, "i").value, 3);
    EXPECT_EQ(json_util::strictInteger(j, "neg").value, -2);
    // 1.5 is an error and is not cut to 1, and "big" is an error and does not wrap round to -1.
    EXPECT_TRUE(json_util::strictInteger(j, "f").error);
    EXPECT_TRUE(json_util::strictInteger(j, "big").error);
    EXPECT_TRUE(json_util::strictInteger(j, "t").error);

    EXPECT_DOUBLE_EQ(*json_util::strictFraction(j, "f").value, 1.5);
    // The reverse is allowed: an integer is accepted where a fraction is asked for.
    EXPECT_DOUBLE_EQ(*json_util::strictFraction(j, "i").value, 3.0);
    EXPECT_TRUE(json_util::strictFraction(j, "b").error);

    EXPECT_EQ(json_util::strictFlag(j, "b").value, true);
    // Numbers do not stand in for flags, so 3 is not read as true.
    EXPECT_TRUE(json_util::strictFlag(j, "i").error);
}

TEST(JsonUtil, TolerantReadsFallBack)
{
    const Json j = *json_util::parse(QByteArray(R"({"t":5,"id":12,"sid":"7"})"));
    // The number 5 is not turned into "5" here; the wrong kind gives the default, just as a
    // missing key does.
    EXPECT_EQ(json_util::text(j, "t", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(json_util::integer(j, "missing", 9), 9);
    // Unlike text(), idText() takes a number as well as a string, so ids written either way
    // compare equal as text.
    EXPECT_EQ(json_util::idText(j, "id"), QStringLiteral("12"));
    EXPECT_EQ(json_util::idText(j, "sid"), QStringLiteral("7"));
    // A value that is not an object has no members, so the default comes back.
    EXPECT_EQ(json_util::text(Json::array(), "t", QStringLiteral("d")), QStringLiteral("d"));
}

// Any value as its text, absent only for a missing key, JSON null or a container that is no object.
TEST(JsonUtil, TextFormReadsEveryKindButNull)
{
    const Json j =
        *json_util::parse(QByteArray(R"({"t":"茶","n":7,"f":1.5,"b":true,"o":{"k":[1]},"z":null,"e":""})"));
    struct Case {
        const char *key;
        std::optional<QString> expected;
    };
    // An empty text is present and differs from nullopt, which stands for null and missing keys.
    const Case cases[] = {
        {"t", QStringLiteral("茶")},
        {"n", QStringLiteral("7")},
        {"f", QStringLiteral("1.5")},
        {"b", QStringLiteral("true")},
        {"o", QStringLiteral(R"({"k":[1]})")},
        {"e", QString()},
        {"z", std::nullopt},
        {"missing", std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(json_util::textForm(j, c.key), c.expected) << c.key;
    EXPECT_EQ(json_util::textForm(Json::array({j}), "t"), std::nullopt);
    // The value equals the key's name but is a bare string, so it has no member to find.
    EXPECT_EQ(json_util::textForm(Json("t"), "t"), std::nullopt);
}

// The straight string writer and dump() must give the same text, the escapes and the replacement of a lone
// surrogate included.
TEST(JsonUtil, AppendStringWritesWhatDumpWrites)
{
    const QChar loneHigh(char16_t(0xd83d));
    const QChar loneLow(char16_t(0xde00));
    // The first element is zero, which would end a terminated string at once; that is why the
    // length is passed below. The letters after 0x80 would show an escape that swallowed or
    // dropped its neighbours.
    static constexpr char16_t kControls[] = {0x0, 0x1, 0x1f, 0x7f, 0x80, u' ', u'e', u'n', u'd'};
    // Lone surrogates stand in the middle, at both ends and alone, as each place is a different
    // way to look for a missing partner.
    const QString cases[] = {
        QString(),
        QStringLiteral("plain"),
        QStringLiteral("quote \" backslash \\ slash /"),
        QStringLiteral("\b\f\n\r\t"),
        QString::fromUtf16(kControls, std::size(kControls)),
        QStringLiteral("中文 😀👍🏽👨‍👩‍👧 \u2028\u2029"),
        QStringLiteral("{\"t\":\"你好\",\"n\":[1,2]}"),
        QStringLiteral("a") + loneHigh + QStringLiteral("b"),
        loneLow + QStringLiteral("x") + loneHigh,
        QString(loneHigh),
    };
    for (const QString &text : cases) {
        SCOPED_TRACE(text.toStdString());
        // The prefix shows that the writer appends and leaves earlier content alone. It is seven
        // characters long, which is what mid(7) removes below.
        QString written = QStringLiteral("prefix:");
        json_util::appendString(written, text);
        EXPECT_EQ(written, QStringLiteral("prefix:") + json_util::dump(Json(text)));
        // And it reads back to what the UTF-8 form of the text holds.
        const std::optional<Json> back = json_util::parse(written.mid(7));
        ASSERT_TRUE(back && back->is_string());
        // UTF-8 can't hold a lone surrogate, so the text is first sent through UTF-8 itself;
        // comparing with the original would fail for those rows.
        EXPECT_EQ(QString::fromStdString(back->get<std::string>()), QString::fromUtf8(text.toUtf8()));
    }
}

// The flat reader reads what parse() reads, for the texts it takes; every other text is left to parse().
TEST(JsonFlatObject, ReadsFlatObjectsAsTheDocumentReaderDoesAndLeavesTheRest)
{
    // The loop runs up to and including the limit, so the object has one member more than
    // kMaxFlatMembers.
    const std::string many = [] {
        std::string text = "{";
        for (int i = 0; i <= json_util::kMaxFlatMembers; ++i)
            text += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":" + std::to_string(i);
        return text + "}";
    }();
    // A false flag only means that the flat reader declines the text. Some of those rows, such as
    // [1,2], are valid JSON that parse() can read.
    struct Case {
        const char *name;
        std::string text;
        bool flat;
    };
    // Many rows sit in pairs on either side of an edge: 9223372036854775807 is the largest signed
    // 64-bit integer and the next row goes one past it. With a repeated key the later value wins
    // even if its kind differs, so "t" ends up as the number 2. In the last row the explicit
    // length of 9 keeps the zero byte and the x after it; without it the string would stop at the
    // brace.
    const Case cases[] = {
        {"every kind", R"({"t":"文字","i":-7,"u":18446744073709551615,"f":1.5,"b":true,"n":null})", true},
        {"empty", "{}", true},
        {"white space", " \n{ \"t\" : \"a\" } \t", true},
        {"a key twice keeps the last", R"({"t":"a","i":1,"t":2})", true},
        {"escapes", R"({"t":"\u00e9\"\\\n\ud83d\ude00"})", true},
        {"exponent and minus zero", R"({"f":1e300,"i":-0})", true},
        {"a value that is an object", R"({"t":"a","o":{"x":1}})", false},
        {"a value that is an array", R"({"a":[1]})", false},
        {"an array", "[1,2]", false},
        {"a text", R"("t")", false},
        {"a number", "5", false},
        {"not JSON", "{\"t\":", false},
        {"trailing text", R"({"t":1} x)", false},
        {"two objects", "{}{}", false},
        {"a number out of range", R"({"f":1e999})", false},
        {"invalid UTF-8", "{\"t\":\"\xff\"}", false},
        {"a comment", "{/* c */\"t\":1}", false},
        {"too many members", many, false},
        // Where the quick read of plain texts and short integers hands over to the library's reader.
        {"integers at eighteen and nineteen digits",
         R"({"i":999999999999999999,"u":9223372036854775807,"f":-999999999999999999,)"
         R"("n":-9223372036854775808})",
         true},
        {"an unsigned integer past int64, a signed one past its range",
         R"({"u":9223372036854775808,"i":-9223372036854775809})", true},
        {"zero, minus zero, a fraction of zero", R"({"i":0,"u":-0,"f":0.0})", true},
        {"a leading zero", R"({"i":01})", false},
        {"a minus alone", R"({"i":-})", false},
        {"a trailing dot", R"({"f":1.})", false},
        {"a number run into a word", R"({"i":1x})", false},
        {"words", R"({"b":false,"t":true,"n":null})", true},
        {"a word run on", R"({"b":truex})", false},
        {"a word cut short", R"({"n":nul})", false},
        {"a trailing comma", R"({"t":1,})", false},
        {"a missing colon", R"({"t" 1})", false},
        {"unquoted key", R"({t:1})", false},
        {"an escaped key", R"({"\u0074\u00e9":"x"})", true},
        {"every escape", R"({"t":"\/\b\f\r\t\u0000\u00E9\u4e2D\uD83D\uDE00 \"\\"})", true},
        {"a frame's body, escaped", R"({"i":3,"t":"{\"f\":\"u1\",\"m\":\"\u4f60\u597d\"}"})", true},
        {"a lone low surrogate", R"({"t":"\udc00"})", false},
        {"a high surrogate alone", R"({"t":"\ud83dx"})", false},
        {"a high surrogate before another escape", R"({"t":"\ud83d\n"})", false},
        {"a high surrogate before no low one", R"({"t":"\ud83d\u0041"})", false},
        {"two high surrogates", R"({"t":"\ud83d\ud83d"})", false},
        {"a short \\u escape", R"({"t":"\u12"})", false},
        {"a \\u escape with no hex", R"({"t":"\u12g4"})", false},
        {"an unknown escape", R"({"t":"\x41"})", false},
        {"a backslash at the end", "{\"t\":\"\\", false},
        {"DEL and every printable ASCII in a text", "{\"t\":\"\x7f !#$%&'()*+,-./09:;<=>?@AZ[]^_`az{|}~\"}", true},
        {"a control character in a text", "{\"t\":\"a\tb\"}", false},
        {"two-, three- and four-byte UTF-8", "{\"t\":\"\xc2\x80\xdf\xbf\xe0\xa0\x80\xed\x9f\xbf\xee\x80\x80\xf0\x90\x80\x80"
                                          "\xf4\x8f\xbf\xbf\"}",
         true},
        {"an overlong two-byte form", "{\"t\":\"\xc1\xbf\"}", false},
        {"an overlong three-byte form", "{\"t\":\"\xe0\x9f\xbf\"}", false},
        {"a surrogate in UTF-8", "{\"t\":\"\xed\xa0\x80\"}", false},
        {"above U+10FFFF", "{\"t\":\"\xf4\x90\x80\x80\"}", false},
        {"a sequence cut by the closing quote", "{\"t\":\"\xe4\xb8\"}", false},
        {"a lone continuation byte", "{\"t\":\"\x80\"}", false},
        {"a byte order mark, which the library skips", "\xef\xbb\xbf{\"t\":1}", true},
        {"a text not closed", "{\"t\":\"abc", false},
        {"nothing after the brace", "{", false},
        {"a zero byte after the object, where the library ends the text", std::string("{\"t\":1}\0x", 9), true},
    };
    const char *keys[] = {"t", "i", "u", "f", "b", "n", "missing", "o", "a", "t\xc3\xa9"};
    for (const Case &c : cases) {
        // Built from the std::string and its length, so a zero byte inside the text is kept. Both
        // readers get these same bytes.
        const QByteArray utf8 = QByteArray::fromStdString(c.text);
        const std::optional<json_util::FlatObject> flat = json_util::parseFlatObject(utf8);
        // Fatal, so one wrong row ends the test and the rows after it are not tried.
        ASSERT_EQ(flat.has_value(), c.flat) << c.name;
        if (!flat)
            continue;
        const std::optional<Json> document = json_util::parse(utf8);
        ASSERT_TRUE(document && document->is_object()) << c.name;
        for (const char *key : keys) {
            // Value and error are compared apart, because an empty value alone doesn't tell an
            // absent member from one of the wrong kind.
            const json_util::Strict<QString> text = json_util::strictText(*flat, key);
            const json_util::Strict<QString> textAsDocument = json_util::strictText(*document, key);
            EXPECT_EQ(text.value, textAsDocument.value) << c.name << " " << key;
            EXPECT_EQ(text.error, textAsDocument.error) << c.name << " " << key;
            const auto integer = json_util::strictInteger(*flat, key);
            EXPECT_EQ(integer.value, json_util::strictInteger(*document, key).value) << c.name << " " << key;
            EXPECT_EQ(integer.error, json_util::strictInteger(*document, key).error) << c.name << " " << key;
            const auto flag = json_util::strictFlag(*flat, key);
            EXPECT_EQ(flag.value, json_util::strictFlag(*document, key).value) << c.name << " " << key;
            EXPECT_EQ(flag.error, json_util::strictFlag(*document, key).error) << c.name << " " << key;
            const auto fraction = json_util::strictFraction(*flat, key);
            // Compared exactly, with no tolerance: both readers must arrive at the same double,
            // for 1e300 too.
            EXPECT_EQ(fraction.value, json_util::strictFraction(*document, key).value)
                << c.name << " " << key;
            EXPECT_EQ(fraction.error, json_util::strictFraction(*document, key).error)
                << c.name << " " << key;
            const Json *value = flat->member(key);
            const auto inDocument = document->find(key);
            // member() gives a null pointer for a JSON null as well as for a missing key, so the
            // document side has to treat both as absent.
            const bool present = inDocument != document->end() && !inDocument->is_null();
            // Fatal because the lines below dereference both sides, and inDocument may be the end
            // iterator when the key is missing.
            ASSERT_EQ(value != nullptr, present) << c.name << " " << key;
            if (!value)
                continue;
            EXPECT_EQ(json_util::dump(*value), json_util::dump(*inDocument)) << c.name << " " << key;
            // A signed and an unsigned integer of the same value dump to the same text, so equal
            // dumps don't prove equal types.
            EXPECT_EQ(value->type(), inDocument->type()) << c.name << " " << key;
        }
    }
}

} // namespace json_util_test
