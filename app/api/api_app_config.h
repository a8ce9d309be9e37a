#pragma once

#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "app/http/base_response.h"

// The client of the service's app-configuration endpoint: one value per request; the download URL
// and the withdrawal numbers are cached for the life of the process.
class ApiAppConfig {
public:
    static inline const char kPath[] = "io-user/api/appConfig/get";

    static ApiAppConfig &instance();

    QCoro::Task<std::optional<QString>> getApkDownloadUrl();
    QCoro::Task<BaseResponse> getCoinPackageConfig();
    QCoro::Task<double> getWithdrawCashRate();
    QCoro::Task<double> getWithdrawMinAmount();
    QCoro::Task<double> getWithdrawMinFee();

    // Forgets the cache (the process reset).
    void resetForTest();

private:
    ApiAppConfig() = default;
    QCoro::Task<BaseResponse> request(const QString &key);
    QCoro::Task<double> _getDoubleConfig(QString key, double fallback);
    static QString _readConfigContent(const BaseResponse &response);

    std::optional<QString> m_downloadUrl;
    std::optional<double> m_cashRate;
    std::optional<double> m_minAmount;
    std::optional<double> m_minFee;
};
