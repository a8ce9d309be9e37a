/*
 * Converts a friend request to and from JSON, leaving the nested record to AuthedInfo.
 */
#include "app/views/contact/entity/add_friend_entity.h"

std::optional<AddFriendEntity> AddFriendEntity::fromJson(const Json &json, QString *error)
{
    if (!json.is_object()) {
        if (error)
            *error = QStringLiteral("format error: a friend request must be a JSON object");
        return std::nullopt;
    }
    AddFriendEntity entity;
    const auto it = json.find("friends");
    // A missing or null "friends" still succeeds, so callers must check the friends member as well
    // as the returned optional.
    if (it != json.end() && !it->is_null()) {
        entity.friends = AuthedInfo::fromJson(*it, error);
        if (!entity.friends)
            return std::nullopt;
    }
    return entity;
}

Json AddFriendEntity::toJson() const
{
    Json json = Json::object();
    if (friends)
        json["friends"] = friends->toJson();
    return json;
}
