/*
 * Reads a group invitation request from JSON and writes it back. The work is in read, which throws
 * on bad input; fromJson wraps it for callers that want an empty optional and a reason instead.
 */
#include "app/views/contact/entity/apply_group_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

ApplyGroupEntity ApplyGroupEntity::read(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "group invitation request");
    ApplyGroupEntity a;
    a.id = chat_json::integer(obj, "id");
    a.groupId = chat_json::text(obj, "groupId");
    a.userUid = chat_json::textForm(obj, "userUid");
    a.beUserUid = chat_json::textForm(obj, "beUserUid");
    a.beNickname = chat_json::text(obj, "beNickname");
    a.nickname = chat_json::text(obj, "nickname");
    const auto avatar = obj.find("avatar");
    // A missing avatar and a null one both end up as JSON null, so toJson writes the key either
    // way.
    a.avatar = avatar == obj.end() ? Json(nullptr) : *avatar;
    a.beTimestamp = chat_json::textForm(obj, "beTimestamp");
    a.beDesc = chat_json::text(obj, "beDesc");
    a.status = chat_json::integer(obj, "status");
    return a;
}

std::optional<ApplyGroupEntity> ApplyGroupEntity::fromJson(const Json &json, QString *error)
{
    try {
        return read(json);
    } catch (const ChatJsonError &e) {
        if (error)
            *error = e.reason();
        return std::nullopt;
    }
}

Json ApplyGroupEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["id"] = orNull(id);
    j["groupId"] = orNull(groupId);
    // Plain strings, not optionals: an entity that was never read writes the text "null" here, not
    // a JSON null.
    j["userUid"] = userUid;
    j["beUserUid"] = beUserUid;
    j["beNickname"] = orNull(beNickname);
    j["nickname"] = orNull(nickname);
    j["avatar"] = avatar;
    j["beTimestamp"] = beTimestamp;
    j["beDesc"] = orNull(beDesc);
    j["status"] = orNull(status);
    return j;
}
