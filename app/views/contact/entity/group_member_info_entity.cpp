/*
 * Reads one group member from JSON, derives the index letter from the nickname, and writes the
 * member back without that letter. Bad input throws in read and becomes an empty optional in
 * fromJson.
 */
#include "app/views/contact/entity/group_member_info_entity.h"

#include "app/utils/utils.h"
#include "app/views/chat/entity/chat_json_read.h"

namespace {

// Falls back to 0 instead of throwing: "1" gives 1, while "yes", true and null give 0. Integers
// are not limited to 0 and 1.
int readAdminMark(const Json &obj)
{
    const auto it = obj.find("isAdmin");
    if (it == obj.end())
        return 0;
    if (it->is_number_integer())
        return static_cast<int>(it->get<std::int64_t>());
    if (it->is_string()) {
        bool ok = false;
        const int parsed = QString::fromStdString(it->get_ref<const std::string &>()).toInt(&ok, 10);
        return ok ? parsed : 0;
    }
    return 0;
}

} // namespace

GroupMemberInfoEntity GroupMemberInfoEntity::read(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "group member");
    GroupMemberInfoEntity m;
    m.user_uid = chat_json::text(obj, "user_uid");
    m.g_id = chat_json::text(obj, "g_id");
    m.nickname = chat_json::text(obj, "nickname");
    m.userAvatarFileName = chat_json::text(obj, "userAvatarFileName");
    m.isAdmin = readAdminMark(obj);
    m.prohibitMsg = chat_json::text(obj, "prohibitMsg");
    m.msgTimeEnd = chat_json::integer(obj, "msgTimeEnd").value_or(0);
    // Must follow the nickname read. Changing the nickname later does not refresh the letter, and
    // the defaulted comparison includes it, so a stale letter makes two otherwise equal members
    // differ.
    m.indexLetter = Utils::getFirstLetter(m.nickname.value_or(QString()));
    return m;
}

std::optional<GroupMemberInfoEntity> GroupMemberInfoEntity::fromJson(const Json &json, QString *error)
{
    try {
        return read(json);
    } catch (const ChatJsonError &e) {
        if (error)
            *error = e.reason();
        return std::nullopt;
    }
}

Json GroupMemberInfoEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["user_uid"] = orNull(user_uid);
    j["g_id"] = orNull(g_id);
    j["nickname"] = orNull(nickname);
    j["userAvatarFileName"] = orNull(userAvatarFileName);
    j["isAdmin"] = isAdmin;
    j["prohibitMsg"] = orNull(prohibitMsg);
    j["msgTimeEnd"] = msgTimeEnd;
    return j;
}
