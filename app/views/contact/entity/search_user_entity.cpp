#include "app/views/contact/entity/search_user_entity.h"

namespace {

Json orNull(const std::optional<QString> &value)
{
    return value ? Json(*value) : Json(nullptr);
}

} // namespace

Json SearchUserEntity::toJson() const
{
    Json json = Json::object();
    json["avatar"] = orNull(avatar);
    json["fakeUid"] = fakeUid;
    json["nickname"] = nickname;
    json["indexLetter"] = orNull(indexLetter);
    json["phone"] = orNull(phone);
    json["check"] = check;
    json["groupId"] = orNull(groupId);
    json["avatarUpdateTime"] = orNull(avatarUpdateTime);
    return json;
}
