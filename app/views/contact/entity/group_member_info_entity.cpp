#include "app/views/contact/entity/group_member_info_entity.h"

#include "app/utils/utils.h"

std::optional<GroupMemberInfoEntity> GroupMemberInfoEntity::fromJson(const Json &json, QString *error)
{
    if (!json.is_object()) {
        if (error)
            *error = QStringLiteral("format error: a group member must be a JSON object");
        return std::nullopt;
    }
    GroupMemberInfoEntity member;
    member.user_uid = json_util::idText(json, "user_uid");
    member.nickname = json_util::text(json, "nickname");
    member.userAvatarFileName = json_util::text(json, "userAvatarFileName");
    member.isAdmin = static_cast<int>(json_util::integer(json, "isAdmin"));
    member.firstLetter = Utils::getFirstLetter(member.nickname);
    return member;
}
