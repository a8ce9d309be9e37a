/*
 * Asks the service for one named setting at a time and turns the answer into a URL, an amount or a
 * raw response. The getters pass a key to request(), then read the value either from a "content"
 * field or from enciphered data. Three withdrawal getters share _heldMoneyConfig, which looks in
 * the member cache first and fills it once the service has answered. The package configuration is
 * not cached.
 */
#include "app/api/api_app_config.h"

#include "app/http/api_call.h"
#include "app/utils/aes_util.h"
#include "engine/process_state.h"

namespace {

constexpr ApiEndpoint kGetConfig{ApiAppConfig::kPath, ApiEndpoint::Method::get, ApiEndpoint::Body::plain,
                                 false, false};

PROCESS_STATE_RESET("ApiAppConfig", [] { ApiAppConfig::instance().resetForTest(); });

// The type test comes first because contains() and the lookup by key make sense just for a JSON
// object. A "content" of null counts as absent.
bool hasContent(const Json &data)
{
    return data.is_object() && data.contains("content") && !data["content"].is_null();
}

} // namespace

ApiAppConfig &ApiAppConfig::instance()
{
    static ApiAppConfig api;
    return api;
}

void ApiAppConfig::resetForTest()
{
    m_downloadUrl.reset();
    m_cashRate.reset();
    m_minAmount.reset();
    m_minFee.reset();
}

// Not a coroutine: the key is copied into the params before the task is returned, so the reference
// need not outlive this call.
QCoro::Task<BaseResponse> ApiAppConfig::request(const QString &key)
{
    Json params = Json::object();
    params["param"] = key;
    return api_call::call(kGetConfig, params);
}

QCoro::Task<std::optional<QString>> ApiAppConfig::getApkDownloadUrl()
{
    // co_return of an lvalue moves from it in QCoro; hand out copies so the cache stays intact.
    if (m_downloadUrl && !m_downloadUrl->isEmpty())
        co_return std::optional<QString>(m_downloadUrl);
    const QString key = QStringLiteral("apk_download_url"); // docs/coroutines.md
    const BaseResponse response = co_await request(key);
    // A failed request or null data leaves the member as it was, so the next call asks again. An
    // empty decrypted text is stored but fails the test above, which also leads to a new request.
    if (response.isSuccess() && !response.data.is_null())
        m_downloadUrl = AesUtil::decrypt(BaseResponse::textOf(response.data));
    co_return std::optional<QString>(m_downloadUrl);
}

QCoro::Task<BaseResponse> ApiAppConfig::getCoinPackageConfig()
{
    const QString key = QStringLiteral("coin_purchase_packages");
    BaseResponse response = co_await request(key);
    if (response.isSuccess() && hasContent(response.data)) {
        Json content = response.data["content"];
        response.data = std::move(content);
    }
    co_return response;
}

QCoro::Task<Money> ApiAppConfig::getWithdrawCashRate()
{
    return _heldMoneyConfig(m_cashRate, QStringLiteral("withdraw_cash_rate"), Money());
}

QCoro::Task<Money> ApiAppConfig::getWithdrawMinAmount()
{
    return _heldMoneyConfig(m_minAmount, QStringLiteral("withdraw_min_amount"), Money::fromInteger(1));
}

QCoro::Task<Money> ApiAppConfig::getWithdrawMinFee()
{
    return _heldMoneyConfig(m_minFee, QStringLiteral("withdraw_min_fee"), *Money::fromUnits(1, 2));
}

// `cache` refers to a member of the process-wide instance and so stays valid across the await. The
// key and the fallback are taken by value because the coroutine may outlive the caller's
// temporaries.
QCoro::Task<Money> ApiAppConfig::_heldMoneyConfig(std::optional<Money> &cache, QString key, Money fallback)
{
    if (cache)
        co_return Money(*cache);
    bool held = false;
    const Money value = co_await _getMoneyConfig(key, fallback, &held);
    if (held)
        cache = value;
    co_return Money(value);
}

QCoro::Task<Money> ApiAppConfig::_getMoneyConfig(QString key, Money fallback, bool *held)
{
    const BaseResponse response = co_await request(key);
    if (!response.isSuccess())
        co_return fallback;
    *held = true;
    // `held` is already true here, so a negative or unparsable answer makes the fallback the
    // cached value.
    const std::optional<Money> value = Money::parse(_readConfigContent(response).trimmed());
    if (!value || value->isNegative())
        co_return fallback;
    co_return *value;
}

QString ApiAppConfig::_readConfigContent(const BaseResponse &response)
{
    if (hasContent(response.data))
        return BaseResponse::textOf(response.data["content"]);
    return AesUtil::decrypt(BaseResponse::textOf(response.data));
}
