/*
 * Maps a red packet's detail between JSON and the model. fromJson insists on an object, then reads
 * ids and amounts leniently as text, but counts and codes strictly by kind. Where a key has
 * alternatives, firstPresent settles which one is read. toJson writes the main names, so a packet
 * read under an alternative name comes out under the main one.
 */
#include "app/views/chat/red/model/red_packet_detail_model.h"

#include "app/views/chat/entity/chat_json_read.h"
#include "app/views/chat/red/red_json_text.h"

RedPacketDetailModel RedPacketDetailModel::fromJson(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "RedPacketDetailModel");
    using chat_json::integer;
    using chat_json::text;
    using red_json::firstPresent;
    using red_json::textForm;
    RedPacketDetailModel m;
    m.id = integer(obj, "id");
    // Order is priority here: "srcUid" is looked at only when "senderId" is missing or null, and
    // "sendUid" only after both.
    m.senderId = textForm(obj, firstPresent(obj, {"senderId", "srcUid", "sendUid"}));
    m.content = text(obj, "content");
    m.title = text(obj, "title");
    m.useNum = integer(obj, "useNum");
    m.groupId = textForm(obj, "groupId");
    m.targetUserId = textForm(obj, "targetUserId");
    // This field is a plain text, so a missing nickname becomes "" and toJson writes "" for it,
    // not null.
    m.targetNickname = text(obj, "targetNickname").value_or(QString());
    m.type = textForm(obj, "type");
    m.subType = integer(obj, "subType");
    m.totalAmount = textForm(obj, firstPresent(obj, {"totalAmount", "totalPrice"}));
    m.totalCount = integer(obj, firstPresent(obj, {"totalCount", "totalNum"}));
    m.remainingAmount = textForm(obj, firstPresent(obj, {"remainingAmount", "residuePrice"}));
    m.remainingCount = integer(obj, "remainingCount");
    m.status = integer(obj, "status");
    m.remark = text(obj, "remark");
    m.expireTime = text(obj, "expireTime");
    m.createTime = text(obj, "createTime");
    // Null is treated like a missing key, so the optional never holds a JSON null and toJson
    // writes null for both cases.
    if (const auto it = obj.find("updateTime"); it != obj.end() && !it->is_null())
        m.updateTime = *it;
    m.delFlag = integer(obj, "delFlag");
    // Unlike the readers above, this one does not throw on a value of the wrong kind; the flag
    // just reads false.
    m.isClick = json_util::flag(obj, "isClick");
    m.received = json_util::flag(obj, "received");
    return m;
}

Json RedPacketDetailModel::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["id"] = orNull(id);
    j["senderId"] = orNull(senderId);
    j["content"] = orNull(content);
    j["title"] = orNull(title);
    j["useNum"] = orNull(useNum);
    j["groupId"] = orNull(groupId);
    j["targetUserId"] = orNull(targetUserId);
    j["targetNickname"] = targetNickname;
    j["type"] = orNull(type);
    j["subType"] = orNull(subType);
    j["totalAmount"] = orNull(totalAmount);
    j["totalCount"] = orNull(totalCount);
    j["remainingAmount"] = orNull(remainingAmount);
    j["remainingCount"] = orNull(remainingCount);
    j["status"] = orNull(status);
    j["remark"] = orNull(remark);
    j["expireTime"] = orNull(expireTime);
    j["createTime"] = orNull(createTime);
    j["updateTime"] = updateTime ? *updateTime : Json(nullptr);
    j["delFlag"] = orNull(delFlag);
    j["isClick"] = isClick;
    j["received"] = received;
    return j;
}
