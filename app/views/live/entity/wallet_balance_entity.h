#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace live {

// The user's wallet: "amount" is the spending balance, "income" the income balance (what can be withdrawn).
// The balances are kept as the text form of whatever the service sent, never as binary numbers.
struct WalletBalanceEntity {
    std::optional<std::int64_t> id;
    std::optional<std::int64_t> userId;
    QString amount = QStringLiteral("null");
    QString income = QStringLiteral("null");
    QString platformCoin = QStringLiteral("null");
    QString type = QStringLiteral("null");
    QString freeze = QStringLiteral("null");
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    Json description;
    Json status;

    // Throws ChatJsonError for a value that is no object, an id that is no integer or a time that is no text.
    static WalletBalanceEntity fromJson(const Json &json);
    static std::optional<WalletBalanceEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
