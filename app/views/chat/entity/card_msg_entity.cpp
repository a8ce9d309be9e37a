/*
 * Converts a personal card's two texts from and to JSON; a value of another kind throws on
 * reading, an absent one is written as null.
 */
#include "app/views/chat/entity/card_msg_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

CardMsgEntity CardMsgEntity::fromJson(const Json &json)
{
    using namespace chat_json;
    const Json &o = requireObject(json, "card body");
    CardMsgEntity e;
    e.userId = text(o, "userId");
    e.nickName = text(o, "nickName");
    return e;
}

Json CardMsgEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["userId"] = orNull(userId);
    j["nickName"] = orNull(nickName);
    return j;
}
