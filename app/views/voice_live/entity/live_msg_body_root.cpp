/*
 * Converts a room message between JSON and a record holding its type, content and sender.
 */
#include "app/views/voice_live/entity/live_msg_body_root.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

LiveMsgBodyRoot LiveMsgBodyRoot::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "room message");
    LiveMsgBodyRoot r;
    r.msgType = chat_json::integer(o, "msgType");
    // Has to be text when present and not null: a nested object in its place throws, so structured
    // content must arrive already serialized as a string.
    r.content = chat_json::text(o, "content");
    r.userId = chat_json::text(o, "userId");
    r.nickName = chat_json::text(o, "nickName");
    return r;
}

std::optional<LiveMsgBodyRoot> LiveMsgBodyRoot::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveMsgBodyRoot>(json, error);
}

Json LiveMsgBodyRoot::toJson() const
{
    Json j = Json::object();
    j["msgType"] = orNull(msgType);
    j["content"] = orNull(content);
    j["userId"] = orNull(userId);
    j["nickName"] = orNull(nickName);
    return j;
}

} // namespace voice_live
