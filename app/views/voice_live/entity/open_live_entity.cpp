/*
 * Converts the reply to opening a room between JSON and a record. Texts and integers are read
 * strictly, so a value of another kind throws and no record is returned. The end time is the
 * exception: it is carried as raw JSON in both directions.
 */
#include "app/views/voice_live/entity/open_live_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

OpenLiveEntity OpenLiveEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "opened room");
    OpenLiveEntity r;
    r.roomCode = chat_json::text(o, "roomCode");
    r.roomNo = chat_json::text(o, "roomNo");
    r.startTime = chat_json::text(o, "startTime");
    // Takes a text, a number or null without complaint, so code using it has to check the kind
    // first.
    r.endTime = room_json::any(o, "endTime");
    r.duration = chat_json::integer(o, "duration");
    r.userCount = chat_json::integer(o, "userCount");
    r.userTotalCount = chat_json::integer(o, "userTotalCount");
    r.receiveIntegral = chat_json::integer(o, "receiveIntegral");
    r.receiveGiftCount = chat_json::integer(o, "receiveGiftCount");
    r.sendGiftUserCount = chat_json::integer(o, "sendGiftUserCount");
    r.createTime = chat_json::text(o, "createTime");
    r.updateTime = chat_json::text(o, "updateTime");
    // An integer here, whereas RoomInfoEntity keeps the key of the same name in text form; the two
    // fields cannot be compared directly.
    r.delFlag = chat_json::integer(o, "delFlag");
    return r;
}

std::optional<OpenLiveEntity> OpenLiveEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<OpenLiveEntity>(json, error);
}

Json OpenLiveEntity::toJson() const
{
    Json j = Json::object();
    j["roomCode"] = orNull(roomCode);
    j["roomNo"] = orNull(roomNo);
    j["startTime"] = orNull(startTime);
    // Assigned without orNull because it is already a Json value, and a missing end time was read
    // as null.
    j["endTime"] = endTime;
    j["duration"] = orNull(duration);
    j["userCount"] = orNull(userCount);
    j["userTotalCount"] = orNull(userTotalCount);
    j["receiveIntegral"] = orNull(receiveIntegral);
    j["receiveGiftCount"] = orNull(receiveGiftCount);
    j["sendGiftUserCount"] = orNull(sendGiftUserCount);
    j["createTime"] = orNull(createTime);
    j["updateTime"] = orNull(updateTime);
    j["delFlag"] = orNull(delFlag);
    return j;
}

} // namespace voice_live
