#include <gtest/gtest.h>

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

} // namespace json_util_test
