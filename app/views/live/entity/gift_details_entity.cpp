/*
 * Converts one gift between JSON and its record, with reader and writer naming the same keys. All
 * fields are optional, so a gift with missing keys still reads, while a key of the wrong kind
 * fails the whole gift.
 */
#include "app/views/live/entity/gift_details_entity.h"

#include "app/views/live/entity/live_json.h"

namespace live {

using chat_json::integer;
using chat_json::orNull;
using chat_json::text;

GiftDetailsEntity GiftDetailsEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "gift");
    GiftDetailsEntity r;
    r.createTime = text(o, "createTime");
    r.delFlag = integer(o, "delFlag");
    r.giftCode = integer(o, "giftCode");
    r.giftGif = text(o, "giftGif");
    r.giftName = text(o, "giftName");
    // Read as a number, not an integer, so that both 5 and 5.5 are accepted; 5 is held as 5.0.
    r.giftPrice = chat_json::number(o, "giftPrice");
    r.giftType = integer(o, "giftType");
    r.giftUrl = text(o, "giftUrl");
    r.isEnable = integer(o, "isEnable");
    r.sort = integer(o, "sort");
    r.updateTime = text(o, "updateTime");
    return r;
}

std::optional<GiftDetailsEntity> GiftDetailsEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<GiftDetailsEntity>(json, error);
}

// Each key is written even when its field is absent.
Json GiftDetailsEntity::toJson() const
{
    Json j = Json::object();
    j["createTime"] = orNull(createTime);
    j["delFlag"] = orNull(delFlag);
    j["giftCode"] = orNull(giftCode);
    j["giftGif"] = orNull(giftGif);
    j["giftName"] = orNull(giftName);
    j["giftPrice"] = orNull(giftPrice);
    j["giftType"] = orNull(giftType);
    j["giftUrl"] = orNull(giftUrl);
    j["isEnable"] = orNull(isEnable);
    j["sort"] = orNull(sort);
    j["updateTime"] = orNull(updateTime);
    return j;
}

} // namespace live
