/*
 * Reads a management record from JSON, refusing the whole record when one field has the wrong
 * kind.
 */
#include "app/views/uzone/entity/circle_leader_admin_entity.h"

std::optional<CircleLeaderAdminEntity> CircleLeaderAdminEntity::fromJson(const Json &json)
{
    if (!json.is_object())
        return std::nullopt;
    const auto manageTime = json_util::strictInteger(json, "manageTime");
    const auto nickname = json_util::strictText(json, "nickname");
    const auto type = json_util::strictInteger(json, "type");
    const auto avatar = json_util::strictText(json, "userAvatarFileName");
    const auto userId = json_util::strictInteger(json, "userId");
    if (manageTime.error || nickname.error || type.error || avatar.error || userId.error)
        return std::nullopt;
    // Positional initialisation: the order must match the struct's fields, since swapping the two
    // texts or two of the integers would still compile.
    return CircleLeaderAdminEntity{manageTime.value, nickname.value, type.value, avatar.value, userId.value};
}
