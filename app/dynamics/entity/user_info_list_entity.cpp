/*
 * Builds a page of users from JSON by filling the paging numbers first and then converting the
 * elements of "lists" one at a time, in their order. Only a page that is not an object is refused;
 * damage further down costs a default value or one user.
 */
#include "app/dynamics/entity/user_info_list_entity.h"

#include "app/utils/utils.h"

UserInfoListDetailEntity UserInfoListDetailEntity::fromJson(const Json &json)
{
    UserInfoListDetailEntity user;
    user.userId = json_util::idText(json, "userId");
    user.userAvatarFileName = json_util::text(json, "userAvatarFileName");
    user.nickname = json_util::text(json, "nickname");
    user.sign = json_util::text(json, "sign");
    user.isSub = json_util::idText(json, "isSub");
    // Needs the nickname read above, since the index letter is derived from it.
    user.firstLetter = Utils::getFirstLetter(user.nickname);
    return user;
}

std::optional<UserInfoListEntity> UserInfoListEntity::fromJson(const Json &json, QString *error)
{
    if (!json.is_object()) {
        if (error)
            *error = QStringLiteral("format error: a page of users must be a JSON object");
        return std::nullopt;
    }
    UserInfoListEntity page;
    page.count = json_util::integer(json, "count");
    page.pageNo = json_util::integer(json, "pageNo");
    page.pageSize = json_util::integer(json, "pageSize");
    // The lookup with a default throws on a value that is not an object, so it relies on the test
    // at the top.
    page.extend = json.value("extend", Json(nullptr));
    const auto lists = json.find("lists");
    if (lists != json.end() && lists->is_array()) {
        for (const Json &element : *lists) {
            if (element.is_object())
                page.lists.append(UserInfoListDetailEntity::fromJson(element));
        }
    }
    return page;
}
