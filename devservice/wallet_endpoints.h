#pragma once

#include <QHash>
#include <QList>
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
//   GET io-user/api/custAccountRecord/queryRecord   loginUid, year, month, pageNum, pageSize, and optional
//                                             status, priceType: a page of the caller's seeded cash rows of
//                                             that month (rows whose own "status" / "priceType" match the
//                                             given ones) as {"in", "out", "date", "list"}, plain or as
//                                             ciphertext; a failure set for the user answers that status
//   GET io-user/api/payCards/queryList       userId: the seeded accounts (any shape); none seeded []
//   POST io-user/api/custAccount/getCustAccountByUserId   enciphered {"uid"}: the caller's own balance record
//                                             as seeded (object, ciphertext, plain text or a failure); none
//                                             seeded {"amount": "0", "income": "0"}
class WalletEndpoints : public QObject {
    Q_OBJECT
public:
    enum class Coin { balance, recharges, consumes };

    static WalletEndpoints &of(DevService &dev);

    std::optional<DevService::Reply> handle(const DevService::Request &request);

    // `data` is sent as it is, or enciphered (the ciphertext of its JSON text; a text as it is).
    void setCoin(Coin which, const QString &userId, const Json &data, bool enciphered = false);
    void setCoinFailure(Coin which, const QString &userId, std::int64_t status);
    // The cash rows of a user's month, in the order pages hand them out.
    void setBillRows(const QString &userId, int year, int month, const QList<Json> &rows);
    void setBillsEnciphered(bool enciphered) { m_billsEnciphered = enciphered; }
    void setBillsFailure(const QString &userId, std::int64_t status);
    void setPayCards(const QString &userId, const Json &data, bool enciphered = false);
    void setPayCardsFailure(const QString &userId, std::int64_t status);
    void setBalance(const QString &userId, const Json &data, bool enciphered = false);
    void setBalanceFailure(const QString &userId, std::int64_t status);

private:
    explicit WalletEndpoints(DevService &dev);

    struct Seeded {
        Json data;
        bool enciphered = false;
        std::optional<std::int64_t> failure;
    };

    static QString key(Coin which, const QString &userId);
    DevService::Reply answer(const Seeded &seeded) const;
    DevService::Reply billPage(const DevService::Request &request, const QString &userId) const;

    DevService &m_dev;
    QHash<QString, Seeded> m_coin;
    QHash<QString, QList<Json>> m_bills; // by user, year and month
    QHash<QString, std::int64_t> m_billFailures;
    bool m_billsEnciphered = false;
    QHash<QString, Seeded> m_payCards;
    QHash<QString, Seeded> m_balances;
};
