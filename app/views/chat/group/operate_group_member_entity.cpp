/*
 * Reads the body of a group event into its entity and writes it back under the same keys. A key
 * added to one direction has to be added to the other, or a round trip loses it.
 */
#include "app/views/chat/group/operate_group_member_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

OperateGroupMemberEntity OperateGroupMemberEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "group event body");
    OperateGroupMemberEntity e;
    e.groupId = text(o, "groupId");
    e.groupName = text(o, "groupName");
    e.cGroup = integer(o, "cGroup");
    const auto list = o.find("members");
    // A missing or null list leaves the members empty; a value of another kind fails the whole
    // read.
    if (list != o.end() && !list->is_null()) {
        if (!list->is_array())
            throw ChatJsonError(QStringLiteral("\"members\" holds a value of another kind"));
        e.members.reserve(list->size());
        for (const Json &element : *list)
            e.members.push_back(Member{text(requireObject(element, "group event member"), "user_uid")});
    }
    return e;
}

Json OperateGroupMemberEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["groupId"] = orNull(groupId);
    j["groupName"] = orNull(groupName);
    j["cGroup"] = orNull(cGroup);
    // The array is written even without members, so a list that was missing on reading comes back
    // as [].
    Json list = Json::array();
    for (const Member &m : members) {
        Json member = Json::object();
        member["user_uid"] = orNull(m.user_uid);
        list.push_back(std::move(member));
    }
    j["members"] = std::move(list);
    return j;
}
