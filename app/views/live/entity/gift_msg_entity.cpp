/*
 * Converts a gift shown in a room between JSON and its record, using the same four keys both ways.
 */
#include "app/views/live/entity/gift_msg_entity.h"

#include "app/views/live/entity/live_json.h"

namespace live {

using chat_json::orNull;

GiftMsgEntity GiftMsgEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "live gift");
    GiftMsgEntity r;
    r.giftName = chat_json::text(o, "giftName");
    r.giftUrl = chat_json::text(o, "giftUrl");
    r.giftGif = chat_json::text(o, "giftGif");
    // The count is held as text: 3 becomes "3", and a missing count becomes the word null, so it
    // needs converting before any arithmetic.
    r.giftNum = chat_json::textForm(o, "giftNum");
    return r;
}

std::optional<GiftMsgEntity> GiftMsgEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<GiftMsgEntity>(json, error);
}

Json GiftMsgEntity::toJson() const
{
    return Json{{"giftName", orNull(giftName)},
                {"giftUrl", orNull(giftUrl)},
                {"giftGif", orNull(giftGif)},
                {"giftNum", live_json::textFormJson(giftNum)}};
}

} // namespace live
