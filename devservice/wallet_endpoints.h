#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <optional>

#include "devservice/dev_service.h"

// The coin wallet of the stand-in service: balance, coin purchases and coin payments per user. One instance
// per DevService, made on first use. Each answer is seeded per user in any shape (a JSON value, a JSON text,
// or the ciphertext of its JSON text) or as a failure; the endpoints answer only the signed-in caller's own
// "userId" (any other gets 10001 "无权限").
//
//   GET io-user/api/ios/coin/balance          userId: the seeded data; none seeded {"coinBalance": "0"}
//   GET io-user/api/ios/coin/recharge/list    userId: the seeded data; none seeded []
//   GET io-user/api/ios/coin/consume/list     userId: the seeded data; none seeded []
class WalletEndpoints : public QObject {
    Q_OBJECT
public:
    enum class Coin { balance, recharges, consumes };

    static WalletEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // `data` is sent as it is, or enciphered (the ciphertext of its JSON text; a text as it is).
    void setCoin(Coin which, const QString &userId, const Json &data, bool enciphered = false);
    void setCoinFailure(Coin which, const QString &userId, std::int64_t status);

private:
    explicit WalletEndpoints(DevService &dev);

    struct Seeded {
        Json data;
        bool enciphered = false;
        std::optional<std::int64_t> failure;
    };

    static QString key(Coin which, const QString &userId);

    DevService &m_dev;
    QHash<QString, Seeded> m_coin;
};
