#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// The VIP price lists of the stand-in service. One instance per DevService, made on first use.
//
//   GET io-user/api/usersviptype/selectUsersVipType   vipType ("1" VIP, "2" SVIP, "3" SSVIP): the level's
//                                             durations as seeded (any JSON value, sent as it is); unseeded
//                                             levels answer defaultList(vipType); a failure seeded for the
//                                             level answers that status with no data
//
// Purchases are not served: the client's buy button stops at the payment gate and sends nothing.
class VipEndpoints : public QObject {
    Q_OBJECT
public:
    static VipEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    void setPriceList(const QString &vipType, const Json &data);
    void setPriceListFailure(const QString &vipType, std::int64_t status);
    // Three durations of the level, prices in whole coins; unknown levels have none.
    static Json defaultList(const QString &vipType);

private:
    explicit VipEndpoints(DevService &dev);

    QHash<QString, Json> m_lists;
    QHash<QString, std::int64_t> m_failures;
};
