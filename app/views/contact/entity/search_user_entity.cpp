/*
 * Writes a picker entry as JSON with every key present. An unset optional becomes null while an
 * empty one stays "", which keeps a one-to-one conversation's groupId distinct from none.
 */
#include "app/views/contact/entity/search_user_entity.h"

namespace {

Json searchFieldOrNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json SearchUserEntity::toJson() const
{
    Json json = Json::object();
    json["avatar"] = searchFieldOrNull(avatar);
    json["fakeUid"] = fakeUid;
    json["nickname"] = nickname;
    json["indexLetter"] = searchFieldOrNull(indexLetter);
    json["phone"] = searchFieldOrNull(phone);
    json["check"] = check;
    json["groupId"] = searchFieldOrNull(groupId);
    json["avatarUpdateTime"] = searchFieldOrNull(avatarUpdateTime);
    return json;
}
