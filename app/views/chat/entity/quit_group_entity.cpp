/*
 * Reads and writes the two texts of a member-quit event; the body must pass requireObject before a
 * field is read, and writing sets both keys even for absent values.
 */
#include "app/views/chat/entity/quit_group_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

QuitGroupEntity QuitGroupEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "member quit body");
    QuitGroupEntity e;
    e.userId = chat_json::text(o, "userId");
    e.nickname = chat_json::text(o, "nickname");
    return e;
}

Json QuitGroupEntity::toJson() const
{
    Json j = Json::object();
    j["userId"] = chat_json::orNull(userId);
    j["nickname"] = chat_json::orNull(nickname);
    return j;
}
