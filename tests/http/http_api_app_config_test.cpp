/*
 * Checks how ApiAppConfig reads configuration values from the service and which answers it keeps.
 * The tests configure a value at the DevService, call a getter, and count the requests to one path
 * to tell a cached answer from a fresh one. ApiAppConfig is a shared instance, so its cache lasts
 * from call to call until resetForTest clears it. Numbers are held once the service has answered,
 * the download URL once it is non-empty, and coin packages not at all.
 */
#include <gtest/gtest.h>

#include "app/api/api_app_config.h"
#include "app/utils/money.h"
#include "tests/chat/qstring_printer.h"
#include "tests/support/http_test_support.h"

namespace http_api_app_config_test {

namespace {
const QString kPath = QString::fromLatin1(ApiAppConfig::kPath);

// Comparing text pins the format as well as the amount: 2 has to read "2", not "2.00".
QString text(const Money &m)
{
    return m.plainText();
}
} // namespace

class HttpApiAppConfig : public HttpTestBase {
protected:
    ApiAppConfig &api() { return ApiAppConfig::instance(); }
    // Counts requests to kPath alone, so traffic to other paths does not disturb the cache checks.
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
        // Unusable values such as -1, "abc", "1,5" and "inf" give the default, but zero is a valid
        // setting and stays "0".
        const char *expected;
    };
    // withdraw_min_fee defaults to 0.01.
    const std::vector<Row> rows = {
        {"content text", "0.5", false, "0.5"},
        {"content number", 2, false, "2"},
        {"content fraction", 0.7, false, "0.7"},
        {"enciphered text", "0.006", true, "0.006"},
        {"enciphered with spaces", " 3.25 ", true, "3.25"},
        {"enciphered negative", "-1", true, "0.01"},
        {"enciphered no number", "abc", true, "0.01"},
        {"content not a number", "1,5", false, "0.01"},
        {"content infinite", "inf", false, "0.01"},
        {"zero", "0", false, "0"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Without this, the 0.5 answered for the first row would be served from the cache for the
        // rows after it.
        api().resetForTest();
        dev().setAppConfig(QStringLiteral("withdraw_min_fee"), row.value, row.enciphered);
        EXPECT_EQ(text(run(api().getWithdrawMinFee())), QString::fromUtf8(row.expected));
    }
    const auto sent = dev().lastRequest(kPath);
    EXPECT_EQ(sent->method, "GET");
    EXPECT_EQ(sent->query.queryItemValue(QStringLiteral("param")), QStringLiteral("withdraw_min_fee"));
}

TEST_F(HttpApiAppConfig, AnsweredValuesStayCachedAndAFailureIsAskedAgain)
{
    // Nothing configured: the service answers without data ("null" is no number), and that default is held.
    EXPECT_EQ(text(run(api().getWithdrawCashRate())), QStringLiteral("0"));
    // A failed request answers the default without holding it: the next call asks again.
    dev().queueReply(kPath, DevService::jsonReply(Json::object(), 500));
    // The 1 is the default after the 500 reply. Had it been held, the same getter could not return
    // 5 below.
    EXPECT_EQ(text(run(api().getWithdrawMinAmount())), QStringLiteral("1"));
    dev().setAppConfig(QStringLiteral("withdraw_min_amount"), 5, false);
    dev().setAppConfig(QStringLiteral("withdraw_cash_rate"), "0.6", false);
    EXPECT_EQ(text(run(api().getWithdrawMinAmount())), QStringLiteral("5"));
    // From here on both getters answer from the cache: the amount stays 5 although 7 is
    // configured, and the rate stays at its held default 0 although 0.6 is.
    const int before = requestCount();
    dev().setAppConfig(QStringLiteral("withdraw_min_amount"), 7, false);
    EXPECT_EQ(text(run(api().getWithdrawMinAmount())), QStringLiteral("5"));
    EXPECT_EQ(text(run(api().getWithdrawCashRate())), QStringLiteral("0"));
    EXPECT_EQ(requestCount(), before);
    EXPECT_EQ(toastText(), QString()); // configuration reads never toast
}

TEST_F(HttpApiAppConfig, DownloadUrlIsCachedOnceNonEmpty)
{
    dev().setAppConfig(QStringLiteral("apk_download_url"), "", true);
    // An empty setting comes back as an empty string, not as std::nullopt, which stands for a
    // failed request. It is not held, so the next call makes request two; the third call adds
    // none.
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
    // The enciphered shape stays a string in data, and getData deciphers it. The content shape
    // above arrives as the array itself.
    ASSERT_TRUE(response.data.is_string());
    EXPECT_EQ(response.getData(), QStringLiteral("[1]"));
    // One request per call shows that the second answer did not come from a cache.
    EXPECT_EQ(requestCount(), 2);
}

} // namespace http_api_app_config_test
