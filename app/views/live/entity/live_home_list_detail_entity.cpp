/*
 * Converts a live room between JSON and its record. Reading picks one of several rules per key:
 * strict optional kinds, text that may also come as a number, text form with the word null for
 * nothing sent, and a default for the merchant. Writing has to pair each field with the matching
 * rule, so a field whose type changes must be changed in both directions.
 */
#include "app/views/live/entity/live_home_list_detail_entity.h"

#include "app/views/live/entity/live_json.h"

namespace live {

using chat_json::integer;
using chat_json::orNull;
using chat_json::text;
using chat_json::textForm;
using live_json::textFormJson;

LiveHomeListDetailEntity LiveHomeListDetailEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "live room");
    LiveHomeListDetailEntity r;
    r.avatar = text(o, "avatar");
    r.createTime = text(o, "createTime");
    r.delFlag = integer(o, "delFlag");
    r.likeCount = integer(o, "likeCount");
    r.liveCoverUrl = text(o, "liveCoverUrl");
    r.liveDescription = text(o, "liveDescription");
    r.liveId = integer(o, "liveId");
    // A code sent as the number 1024 is held as "1024". It is written back as text, which this
    // same read accepts.
    r.liveRoomCode = voice_live::room_json::textOrNumber(o, "liveRoomCode");
    r.liveRoomNo = voice_live::room_json::textOrNumber(o, "liveRoomNo");
    r.liveRoomTitle = text(o, "liveRoomTitle");
    r.liveStartTime = text(o, "liveStartTime");
    r.liveStatus = integer(o, "liveStatus");
    r.liveUserCount = integer(o, "liveUserCount");
    // Text form never leaves the field absent; a reader testing for a missing streamer must
    // compare with the word null.
    r.liveUserId = textForm(o, "liveUserId");
    r.nickname = text(o, "nickname");
    r.receiveGiftCount = integer(o, "receiveGiftCount");
    r.receiveIntegral = chat_json::number(o, "receiveIntegral");
    r.sendGiftUserCount = integer(o, "sendGiftUserCount");
    r.updateTime = text(o, "updateTime");
    r.userSex = integer(o, "userSex");
    r.commodityIncome = textForm(o, "commodityIncome");
    r.totalIncome = textForm(o, "totalIncome");
    r.orderCount = textForm(o, "orderCount");
    r.fansCount = textForm(o, "fansCount");
    r.isFollower = integer(o, "isFollower");
    // A missing merId becomes -1, which hasShop() takes as no shop; a merId of 0 counts as a shop.
    r.merId = integer(o, "merId").value_or(-1);
    r.liveUserTotalCount = integer(o, "liveUserTotalCount");
    return r;
}

std::optional<LiveHomeListDetailEntity> LiveHomeListDetailEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveHomeListDetailEntity>(json, error);
}

Json LiveHomeListDetailEntity::toJson() const
{
    Json j = Json::object();
    j["avatar"] = orNull(avatar);
    j["createTime"] = orNull(createTime);
    j["delFlag"] = orNull(delFlag);
    j["likeCount"] = orNull(likeCount);
    j["liveCoverUrl"] = orNull(liveCoverUrl);
    j["liveDescription"] = orNull(liveDescription);
    j["liveId"] = orNull(liveId);
    j["liveRoomCode"] = orNull(liveRoomCode);
    j["liveRoomNo"] = orNull(liveRoomNo);
    j["liveRoomTitle"] = orNull(liveRoomTitle);
    j["liveStartTime"] = orNull(liveStartTime);
    j["liveStatus"] = orNull(liveStatus);
    j["liveUserCount"] = orNull(liveUserCount);
    j["liveUserId"] = textFormJson(liveUserId);
    j["nickname"] = orNull(nickname);
    j["receiveGiftCount"] = orNull(receiveGiftCount);
    j["receiveIntegral"] = orNull(receiveIntegral);
    j["sendGiftUserCount"] = orNull(sendGiftUserCount);
    j["updateTime"] = orNull(updateTime);
    j["userSex"] = orNull(userSex);
    j["commodityIncome"] = textFormJson(commodityIncome);
    j["totalIncome"] = textFormJson(totalIncome);
    j["orderCount"] = textFormJson(orderCount);
    j["fansCount"] = textFormJson(fansCount);
    j["isFollower"] = orNull(isFollower);
    // Written as a plain number even without a shop: -1 goes out and reads back as -1, so a key
    // that was missing on reading appears here.
    j["merId"] = merId;
    j["liveUserTotalCount"] = orNull(liveUserTotalCount);
    return j;
}

} // namespace live
