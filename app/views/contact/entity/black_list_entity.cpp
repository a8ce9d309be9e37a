/*
 * Reads blocked users leniently and writes them back with a fixed set of keys. A field of the
 * wrong kind is dropped instead of failing the entry, so reading and writing an entry can turn
 * such a value into null.
 */
#include "app/views/contact/entity/black_list_entity.h"

namespace {

// Strings are taken as they are and integers become text, so 123 reads as "123". Null, booleans,
// fractions, arrays and objects give none.
std::optional<QString> blackListText(const Json &json, const char *key)
{
    const auto it = json.find(key);
    if (it == json.end())
        return std::nullopt;
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>());
    if (it->is_number_integer())
        return json_util::idText(json, key);
    return std::nullopt;
}

} // namespace

// An empty object succeeds with every field absent, so a caller that needs an id must check for
// it.
std::optional<BlackListEntity> BlackListEntity::fromJson(const Json &json, QString *error)
{
    if (!json.is_object()) {
        if (error)
            *error = QStringLiteral("a black-list entry is not a JSON object");
        return std::nullopt;
    }
    BlackListEntity entity;
    entity.nickname = blackListText(json, "nickname");
    entity.account = blackListText(json, "account");
    entity.avatar = blackListText(json, "avatar");
    entity.friendUserUid = blackListText(json, "friendUserUid");
    entity.phone = blackListText(json, "phone");
    entity.toUid = blackListText(json, "toUid");
    return entity;
}

Json BlackListEntity::toJson() const
{
    const auto value = [](const std::optional<QString> &text) { return text ? Json(*text) : Json(nullptr); };
    Json json = Json::object();
    json["nickname"] = value(nickname);
    json["account"] = value(account);
    json["avatar"] = value(avatar);
    json["friendUserUid"] = value(friendUserUid);
    json["phone"] = value(phone);
    json["toUid"] = value(toUid);
    return json;
}
