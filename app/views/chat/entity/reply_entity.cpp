/*
 * Reads and writes the four fields of a reply body: three texts and the integer replyType. Reading
 * starts with the object check, and writing sets the four keys even when their fields are absent.
 */
#include "app/views/chat/entity/reply_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

ReplyEntity ReplyEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "reply body");
    ReplyEntity e;
    e.reply = text(o, "reply");
    e.msg = text(o, "msg");
    e.replyName = text(o, "replyName");
    e.replyType = integer(o, "replyType");
    return e;
}

Json ReplyEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["reply"] = orNull(reply);
    j["msg"] = orNull(msg);
    j["replyName"] = orNull(replyName);
    j["replyType"] = orNull(replyType);
    return j;
}
