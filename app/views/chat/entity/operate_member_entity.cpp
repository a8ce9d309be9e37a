/*
 * Reads and writes one member of a group event; OperateGroupMemberEntity calls it for each entry
 * of its list.
 */
#include "app/views/chat/entity/operate_member_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

OperateMemberEntity OperateMemberEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "group event member");
    OperateMemberEntity e;
    e.user_uid = text(o, "user_uid");
    e.nickname = text(o, "nickname");
    // Read as a text here, although the key of the same name in the surrounding event body is an
    // integer.
    e.isAdmin = text(o, "isAdmin");
    return e;
}

Json OperateMemberEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["user_uid"] = orNull(user_uid);
    j["nickname"] = orNull(nickname);
    j["isAdmin"] = orNull(isAdmin);
    return j;
}
