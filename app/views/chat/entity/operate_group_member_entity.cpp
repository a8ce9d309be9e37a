/*
 * Reads and writes the body of a group event, with OperateMemberEntity handling each entry of the
 * member list. An absent list and an empty one stay distinct through a read and a write;
 * memberList() is where they become the same.
 */
#include "app/views/chat/entity/operate_group_member_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

const std::vector<OperateMemberEntity> &OperateGroupMemberEntity::memberList() const
{
    // Static, so the reference returned for an absent list stays valid. Otherwise the reference
    // points into this entity and lives no longer than its list.
    static const std::vector<OperateMemberEntity> none;
    return members ? *members : none;
}

OperateGroupMemberEntity OperateGroupMemberEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "group event body");
    OperateGroupMemberEntity e;
    e.userId = text(o, "userId");
    e.nickname = text(o, "nickname");
    e.isAdmin = integer(o, "isAdmin");
    e.isOwner = integer(o, "isOwner");
    e.groupId = text(o, "groupId");
    e.cGroup = integer(o, "cGroup");
    e.groupName = text(o, "groupName");
    const auto list = o.find("members");
    // Null counts as missing; any other value that is not an array throws.
    if (list != o.end() && !list->is_null()) {
        if (!list->is_array())
            throw ChatJsonError(QStringLiteral("\"members\" holds a value of another kind"));
        std::vector<OperateMemberEntity> members;
        members.reserve(list->size());
        // An element that fails to read throws out of the loop, so the whole body fails rather
        // than losing one member.
        for (const Json &element : *list)
            members.push_back(OperateMemberEntity::fromJson(element));
        e.members = std::move(members);
    }
    return e;
}

Json OperateGroupMemberEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["userId"] = orNull(userId);
    j["nickname"] = orNull(nickname);
    j["isAdmin"] = orNull(isAdmin);
    j["isOwner"] = orNull(isOwner);
    j["groupId"] = orNull(groupId);
    j["cGroup"] = orNull(cGroup);
    j["groupName"] = orNull(groupName);
    if (members) {
        Json list = Json::array();
        for (const OperateMemberEntity &m : *members)
            list.push_back(m.toJson());
        j["members"] = std::move(list);
    }
    return j;
}
