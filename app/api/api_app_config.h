#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"
#include "app/utils/money.h"

// The client of the service's app-configuration endpoint: one value per request; the download URL and
// the withdrawal numbers are cached for the life of the process. A withdrawal number is held once a
// request succeeded (its value, or the default when the value is unusable); after a failed request the
// default is answered and the next call asks again, so one network failure does not fix the fee rate at
// 0 until a restart.
class ApiAppConfig {
public:
    static inline const char kPath[] = "io-user/api/appConfig/get";

    static ApiAppConfig &instance();

    QCoro::Task<std::optional<QString>> getApkDownloadUrl();
    QCoro::Task<BaseResponse> getCoinPackageConfig();
    // Percent; default 0.
    QCoro::Task<Money> getWithdrawCashRate();
    // Default 1.
    QCoro::Task<Money> getWithdrawMinAmount();
    // Default 0.01.
    QCoro::Task<Money> getWithdrawMinFee();

    // Forgets the cache (the process reset).
    void resetForTest();

private:
    ApiAppConfig() = default;
    QCoro::Task<BaseResponse> request(const QString &key);
    // The decimal value of `key` when it is 0 or more; the fallback otherwise. `held`: whether the
    // service answered (a value worth keeping).
    QCoro::Task<Money> _getMoneyConfig(QString key, Money fallback, bool *held);
    QCoro::Task<Money> _heldMoneyConfig(std::optional<Money> &cache, QString key, Money fallback);
    static QString _readConfigContent(const BaseResponse &response);

    std::optional<QString> m_downloadUrl;
    std::optional<Money> m_cashRate;
    std::optional<Money> m_minAmount;
    std::optional<Money> m_minFee;
};
