#include <gtest/gtest.h>

#include "app/api/api_app_config.h"
#include "tests/support/http_test_support.h"

namespace http_api_app_config_test {

namespace {
const QString kPath = QString::fromLatin1(ApiAppConfig::kPath);
}

class HttpApiAppConfig : public HttpTestBase {
protected:
    ApiAppConfig &api() { return ApiAppConfig::instance(); }
    int requestCount() const
    {
        return int(const_cast<HttpApiAppConfig *>(this)->dev().requestsFor(kPath).size());
    }
};

TEST_F(HttpApiAppConfig, WithdrawNumbersReadBothDataShapes)
{
    struct Row {
        const char *name;
        Json value;
        bool enciphered;
        double expected;
    };
    // withdraw_min_fee defaults to 0.01.
    const std::vector<Row> rows = {
        {"content text", "0.5", false, 0.5},          {"content number", 2, false, 2.0},
        {"enciphered text", "0.006", true, 0.006},    {"enciphered with spaces", " 3.25 ", true, 3.25},
        {"enciphered negative", "-1", true, 0.01},    {"enciphered no number", "abc", true, 0.01},
        {"content not a number", "1,5", false, 0.01},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        api().resetForTest();
        dev().setAppConfig(QStringLiteral("withdraw_min_fee"), row.value, row.enciphered);
        EXPECT_DOUBLE_EQ(run(api().getWithdrawMinFee()), row.expected);
    }
    const auto sent = dev().lastRequest(kPath);
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("param")), QStringLiteral("withdraw_min_fee"));
}

TEST_F(HttpApiAppConfig, AbsentDataAndFailuresGiveTheDefaultsWhichStayCached)
{
    // Nothing configured: the service answers without data ("null" parses as no number).
    EXPECT_DOUBLE_EQ(run(api().getWithdrawCashRate()), 0.0);
    dev().queueReply(kPath, DevService::jsonReply(Json::object(), 500));
    EXPECT_DOUBLE_EQ(run(api().getWithdrawMinAmount()), 1.0);
    const int before = requestCount();
    dev().setAppConfig(QStringLiteral("withdraw_min_amount"), 5, false);
    EXPECT_DOUBLE_EQ(run(api().getWithdrawMinAmount()), 1.0);
    EXPECT_DOUBLE_EQ(run(api().getWithdrawCashRate()), 0.0);
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(toastText(), QString()); // configuration reads never toast
}

TEST_F(HttpApiAppConfig, DownloadUrlIsCachedOnceNonEmpty)
{
    dev().setAppConfig(QStringLiteral("apk_download_url"), "", true);
    EXPECT_EQ(run(api().getApkDownloadUrl()), std::optional<QString>(QString()));
    EXPECT_EQ(requestCount(), 1);
    dev().setAppConfig(QStringLiteral("apk_download_url"), "https://dl.example/app", true);
    EXPECT_EQ(run(api().getApkDownloadUrl()), QStringLiteral("https://dl.example/app"));
    EXPECT_EQ(run(api().getApkDownloadUrl()), QStringLiteral("https://dl.example/app"));
    EXPECT_EQ(requestCount(), 2);
}

TEST_F(HttpApiAppConfig, DownloadUrlStaysNoneAfterAFailedRequest)
{
    dev().queueReply(kPath, DevService::jsonReply(Json::object(), 502));
    EXPECT_EQ(run(api().getApkDownloadUrl()), std::nullopt);
    dev().setAppConfig(QStringLiteral("apk_download_url"), "https://dl.example/x", true);
    EXPECT_EQ(run(api().getApkDownloadUrl()), QStringLiteral("https://dl.example/x"));
}

TEST_F(HttpApiAppConfig, CoinPackagesUnwrapContentAndAreNeverCached)
{
    const Json packages =
        Json::array({Json{{"coins", 60}, {"price", 6}}, Json{{"coins", 300}, {"price", 30}}});
    dev().setAppConfig(QStringLiteral("coin_purchase_packages"), packages, false);
    BaseResponse response = run(api().getCoinPackageConfig());
    EXPECT_EQ(response.data, packages);

    dev().setAppConfig(QStringLiteral("coin_purchase_packages"), "[1]", true);
    response = run(api().getCoinPackageConfig());
    ASSERT_TRUE(response.data.is_string());
    EXPECT_EQ(response.getData(), QStringLiteral("[1]"));
    EXPECT_EQ(requestCount(), 2);
}

} // namespace http_api_app_config_test
