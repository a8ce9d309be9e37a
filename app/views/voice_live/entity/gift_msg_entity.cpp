/*
 * Converts a gift between JSON and a record of optional texts. Apart from the count, a value that
 * is neither missing nor null has to be text; another kind throws before a record is returned.
 * Writing sets the same keys that reading looks up.
 */
#include "app/views/voice_live/entity/gift_msg_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

GiftMsgEntity GiftMsgEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "gift");
    GiftMsgEntity r;
    r.giftName = chat_json::text(o, "giftName");
    r.giftUrl = chat_json::text(o, "giftUrl");
    r.giftGif = chat_json::text(o, "giftGif");
    // Accepts both spellings of the count: 5 and "5" are each stored as "5".
    r.giftNum = room_json::textOrNumber(o, "giftNum");
    r.fromUserId = chat_json::text(o, "fromUserId");
    r.toUserId = chat_json::text(o, "toUserId");
    r.fromUserName = chat_json::text(o, "fromUserName");
    r.toUserName = chat_json::text(o, "toUserName");
    return r;
}

std::optional<GiftMsgEntity> GiftMsgEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<GiftMsgEntity>(json, error);
}

Json GiftMsgEntity::toJson() const
{
    Json j = Json::object();
    j["giftName"] = orNull(giftName);
    j["giftUrl"] = orNull(giftUrl);
    j["giftGif"] = orNull(giftGif);
    // The count goes out as text, so a gift read with the number 5 is written with "5", which
    // reads back to the same value.
    j["giftNum"] = orNull(giftNum);
    j["fromUserId"] = orNull(fromUserId);
    j["toUserId"] = orNull(toUserId);
    j["fromUserName"] = orNull(fromUserName);
    j["toUserName"] = orNull(toUserName);
    return j;
}

} // namespace voice_live
