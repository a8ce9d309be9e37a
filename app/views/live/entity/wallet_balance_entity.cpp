/*
 * Converts the wallet balance between JSON and its struct, treating the keys in three ways. Ids
 * and times are read as optional typed values, balances, type and freeze as text forms, and
 * description and status are carried as raw JSON. Writing uses the matching helper for each group,
 * so a field moved to another group has to change in both directions.
 */
#include "app/views/live/entity/wallet_balance_entity.h"

#include "app/views/live/entity/live_json.h"

namespace live {

namespace {

// Does no kind check, so whatever was sent is kept. A missing key and an explicit null both become
// null and cannot be told apart afterwards; toJson writes null for either.
Json walletBalanceAny(const Json &o, const char *key)
{
    const auto it = o.find(key);
    return it == o.end() ? Json(nullptr) : *it;
}

} // namespace

WalletBalanceEntity WalletBalanceEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "wallet balance");
    WalletBalanceEntity r;
    r.id = chat_json::integer(o, "id");
    r.userId = chat_json::integer(o, "userId");
    r.amount = chat_json::textForm(o, "amount");
    r.income = chat_json::textForm(o, "income");
    r.platformCoin = chat_json::textForm(o, "platformCoin");
    r.type = chat_json::textForm(o, "type");
    r.freeze = chat_json::textForm(o, "freeze");
    r.createTime = chat_json::text(o, "createTime");
    r.updateTime = chat_json::text(o, "updateTime");
    r.description = walletBalanceAny(o, "description");
    r.status = walletBalanceAny(o, "status");
    return r;
}

std::optional<WalletBalanceEntity> WalletBalanceEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<WalletBalanceEntity>(json, error);
}

Json WalletBalanceEntity::toJson() const
{
    Json j = Json::object();
    j["id"] = chat_json::orNull(id);
    j["userId"] = chat_json::orNull(userId);
    j["amount"] = live_json::textFormJson(amount);
    j["income"] = live_json::textFormJson(income);
    j["platformCoin"] = live_json::textFormJson(platformCoin);
    j["type"] = live_json::textFormJson(type);
    j["freeze"] = live_json::textFormJson(freeze);
    j["createTime"] = chat_json::orNull(createTime);
    j["updateTime"] = chat_json::orNull(updateTime);
    j["description"] = description;
    j["status"] = status;
    return j;
}

} // namespace live
