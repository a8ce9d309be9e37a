// The reply data as JSON: an object as it came, else the deciphered text decoded.
#include <gtest/gtest.h>

#include "app/http/base_response.h"
#include "app/utils/aes_util.h"

namespace base_response_data_test {

namespace {

// Gives each case a fresh reply that differs from the others in its data alone.
BaseResponse withData(Json data)
{
    BaseResponse reply(10000, std::nullopt);
    reply.data = std::move(data);
    return reply;
}

} // namespace

// No payload key is set here: encrypting and decoding run in one process under the same setting,
// so the test does not depend on a particular key.
TEST(BaseResponseData, AnObjectAsItCameElseTheDecipheredTextDecoded)
{
    const Json object = Json::parse(R"({"amount":"1.50","income":"0"})");
    struct Case {
        const char *what;
        Json data;
        std::optional<Json> expected;
    };
    // Plain JSON text decodes too, because deciphering hands back text that is no ciphertext
    // unchanged. Spaces around the JSON do no harm: "  7 \n" gives the number 7.
    const Case cases[] = {
        {"object as it came", object, object},
        {"enciphered object",
         Json(AesUtil::encrypt(QStringLiteral(R"({"amount":"1.50","income":"0"})")).toStdString()), object},
        {"enciphered list", Json(AesUtil::encrypt(QStringLiteral("[1,2]")).toStdString()),
         Json::parse("[1,2]")},
        {"enciphered with spaces around", Json(AesUtil::encrypt(QStringLiteral("  7 \n")).toStdString()),
         Json(7)},
        {"plain JSON text", Json(R"({"a":1})"), Json::parse(R"({"a":1})")},
        {"a number", Json(12), Json(12)},
        {"enciphered text that is no JSON", Json(AesUtil::encrypt(QStringLiteral("余额")).toStdString()),
         std::nullopt},
        {"text that is no JSON", Json("not json"), std::nullopt},
        {"empty text", Json(""), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<Json> decoded = withData(c.data).decodedData();
        // Has to be fatal, since the comparison below dereferences c.expected on the strength of
        // decoded alone.
        ASSERT_EQ(decoded.has_value(), c.expected.has_value());
        if (decoded)
            EXPECT_EQ(*decoded, *c.expected);
    }
}

} // namespace base_response_data_test
