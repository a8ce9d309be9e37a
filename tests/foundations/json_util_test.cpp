#include <gtest/gtest.h>

#include <iterator>

#include "app/utils/json_util.h"

namespace json_util_test {

TEST(JsonUtil, ParseRejectsNonJsonWithoutThrowing)
{
    for (const char *bad : {"", "{", "nul", "{\"a\":}", "\xff\xfe"})
        EXPECT_FALSE(json_util::parse(QByteArray(bad)).has_value()) << bad;
    EXPECT_TRUE(json_util::parse(QStringLiteral("{\"a\":1}")).has_value());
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
    const Json j = *json_util::parse(
        QByteArray(R"({"t":"x","i":3,"f":1.5,"b":true,"n":null,"big":18446744073709551615,"neg":-2})"));
    EXPECT_EQ(json_util::strictText(j, "t").value, QStringLiteral("x"));
    EXPECT_TRUE(json_util::strictText(j, "i").error);
    EXPECT_FALSE(json_util::strictText(j, "n").present());
    EXPECT_TRUE(json_util::strictText(j, "n").ok());
    EXPECT_FALSE(json_util::strictText(j, "missing").present());

    EXPECT_EQ(json_util::strictInteger(j, "i").value, 3);
    EXPECT_EQ(json_util::strictInteger(j, "neg").value, -2);
    EXPECT_TRUE(json_util::strictInteger(j, "f").error);
    EXPECT_TRUE(json_util::strictInteger(j, "big").error);
    EXPECT_TRUE(json_util::strictInteger(j, "t").error);

    EXPECT_DOUBLE_EQ(*json_util::strictFraction(j, "f").value, 1.5);
    EXPECT_DOUBLE_EQ(*json_util::strictFraction(j, "i").value, 3.0);
    EXPECT_TRUE(json_util::strictFraction(j, "b").error);

    EXPECT_EQ(json_util::strictFlag(j, "b").value, true);
    EXPECT_TRUE(json_util::strictFlag(j, "i").error);
}

TEST(JsonUtil, TolerantReadsFallBack)
{
    const Json j = *json_util::parse(QByteArray(R"({"t":5,"id":12,"sid":"7"})"));
    EXPECT_EQ(json_util::text(j, "t", QStringLiteral("d")), QStringLiteral("d"));
    EXPECT_EQ(json_util::integer(j, "missing", 9), 9);
    EXPECT_EQ(json_util::idText(j, "id"), QStringLiteral("12"));
    EXPECT_EQ(json_util::idText(j, "sid"), QStringLiteral("7"));
    EXPECT_EQ(json_util::text(Json::array(), "t", QStringLiteral("d")), QStringLiteral("d"));
}

// The straight string writer and dump() must give the same text, the escapes and the replacement of a lone
// surrogate included.
TEST(JsonUtil, AppendStringWritesWhatDumpWrites)
{
    const QChar loneHigh(char16_t(0xd83d));
    const QChar loneLow(char16_t(0xde00));
    static constexpr char16_t kControls[] = {0x0, 0x1, 0x1f, 0x7f, 0x80, u' ', u'e', u'n', u'd'};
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
        QString written = QStringLiteral("prefix:");
        json_util::appendString(written, text);
        EXPECT_EQ(written, QStringLiteral("prefix:") + json_util::dump(Json(text)));
        // And it reads back to what the UTF-8 form of the text holds.
        const std::optional<Json> back = json_util::parse(written.mid(7));
        ASSERT_TRUE(back && back->is_string());
        EXPECT_EQ(QString::fromStdString(back->get<std::string>()), QString::fromUtf8(text.toUtf8()));
    }
}

} // namespace json_util_test
