/*
 * Converts a chat line between JSON and a record. Most fields stay optional, so a reader of the
 * record can tell that they were not sent; the bubble is a plain integer with -1 in that role.
 */
#include "app/views/voice_live/entity/live_chat_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

LiveChatEntity LiveChatEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "chat line");
    LiveChatEntity r;
    r.name = chat_json::text(o, "name");
    r.content = chat_json::text(o, "content");
    r.userId = chat_json::text(o, "userId");
    r.msgType = chat_json::integer(o, "msgType");
    r.userVip = chat_json::text(o, "userVip");
    r.headFrameUrl = chat_json::text(o, "headFrameUrl");
    r.nobilityUrl = chat_json::text(o, "nobilityUrl");
    r.danUrl = chat_json::text(o, "danUrl");
    // A line sent with -1 and a line sent without the key give the same record.
    r.bubble = chat_json::integer(o, "bubble").value_or(-1);
    return r;
}

std::optional<LiveChatEntity> LiveChatEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveChatEntity>(json, error);
}

Json LiveChatEntity::toJson() const
{
    Json j = Json::object();
    j["name"] = orNull(name);
    j["content"] = orNull(content);
    j["userId"] = orNull(userId);
    j["msgType"] = orNull(msgType);
    j["userVip"] = orNull(userVip);
    j["headFrameUrl"] = orNull(headFrameUrl);
    j["nobilityUrl"] = orNull(nobilityUrl);
    j["danUrl"] = orNull(danUrl);
    // Written even when nothing was sent: the key then holds -1, not null, and reading it back
    // gives -1 again.
    j["bubble"] = Json(bubble);
    return j;
}

} // namespace voice_live
