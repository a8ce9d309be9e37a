#include "app/api/api_app_config.h"

#include <cmath>

#include "app/http/api_call.h"
#include "app/utils/aes_util.h"
#include "engine/process_state.h"

namespace {

constexpr ApiEndpoint kGetConfig{ApiAppConfig::kPath, ApiEndpoint::Method::get, ApiEndpoint::Body::plain,
                                 false, false};

PROCESS_STATE_RESET("ApiAppConfig", [] { ApiAppConfig::instance().resetForTest(); });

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

QCoro::Task<double> ApiAppConfig::getWithdrawCashRate()
{
    if (!m_cashRate) {
        const QString key = QStringLiteral("withdraw_cash_rate");
        m_cashRate = co_await _getDoubleConfig(key, 0.0);
    }
    co_return *m_cashRate;
}

QCoro::Task<double> ApiAppConfig::getWithdrawMinAmount()
{
    if (!m_minAmount) {
        const QString key = QStringLiteral("withdraw_min_amount");
        m_minAmount = co_await _getDoubleConfig(key, 1.0);
    }
    co_return *m_minAmount;
}

QCoro::Task<double> ApiAppConfig::getWithdrawMinFee()
{
    if (!m_minFee) {
        const QString key = QStringLiteral("withdraw_min_fee");
        m_minFee = co_await _getDoubleConfig(key, 0.01);
    }
    co_return *m_minFee;
}

QCoro::Task<double> ApiAppConfig::_getDoubleConfig(QString key, double fallback)
{
    const BaseResponse response = co_await request(key);
    if (!response.isSuccess())
        co_return fallback;
    bool ok = false;
    const double value = _readConfigContent(response).trimmed().toDouble(&ok);
    // toDouble also takes "inf" and "nan"; neither is a usable amount.
    if (!ok || !(value >= 0.0) || !std::isfinite(value))
        co_return fallback;
    co_return value;
}

QString ApiAppConfig::_readConfigContent(const BaseResponse &response)
{
    if (hasContent(response.data))
        return BaseResponse::textOf(response.data["content"]);
    return AesUtil::decrypt(BaseResponse::textOf(response.data));
}
