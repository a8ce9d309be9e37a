/*
 * Converts a room record between JSON and a struct, and serves the elements of a RoomListEntity
 * page as well. The reader chosen for a key decides how tolerant it is: strict reads throw on
 * another kind, text-form reads flatten numbers and texts to one string, and raw reads copy the
 * value as it stands. The writer has to match the reader, so changing a field's kind means
 * changing its declaration and both methods. Seats are passed on to MicInformation.
 */
#include "app/views/voice_live/entity/room_info_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;
using room_json::textFormJson;

RoomInfoEntity RoomInfoEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "room");
    RoomInfoEntity r;
    r.nickname = chat_json::text(o, "nickname");
    r.avatar = chat_json::text(o, "avatar");
    r.userSex = chat_json::integer(o, "userSex");
    // Ids are kept in text form, so 12 and "12" compare equal as strings; nothing sent gives
    // "null", not an empty string.
    r.id = chat_json::textForm(o, "id");
    r.userId = chat_json::textForm(o, "userId");
    r.roomNo = chat_json::text(o, "roomNo");
    r.roomCode = chat_json::text(o, "roomCode");
    r.roomName = chat_json::text(o, "roomName");
    r.roomNotice = chat_json::text(o, "roomNotice");
    // Raw copy: a value of any kind is accepted, and a missing key becomes null.
    r.roomType = room_json::any(o, "roomType");
    r.roomCoverUrl = room_json::any(o, "roomCoverUrl");
    r.status = chat_json::textForm(o, "status");
    r.startTime = room_json::any(o, "startTime");
    r.endTime = room_json::any(o, "endTime");
    r.duration = room_json::any(o, "duration");
    // Cannot fail on the value's form: "12" and 12 give 12, while a missing key or a text such as
    // "many" gives 0. Zero therefore does not prove that a count was sent.
    r.userCount = room_json::countOf(o, "userCount");
    r.userTotalCount = chat_json::textForm(o, "userTotalCount");
    r.receiveIntegral = chat_json::textForm(o, "receiveIntegral");
    r.receiveGiftCount = chat_json::textForm(o, "receiveGiftCount");
    r.sendGiftUserCount = chat_json::textForm(o, "sendGiftUserCount");
    r.totalIncome = room_json::any(o, "totalIncome");
    r.createTime = chat_json::text(o, "createTime");
    r.updateTime = chat_json::text(o, "updateTime");
    r.delFlag = chat_json::textForm(o, "delFlag");
    r.isFollower = chat_json::textForm(o, "isFollower");
    r.identity = chat_json::textForm(o, "identity");
    r.roomSeatLock = room_json::any(o, "roomSeatLock");
    r.roomSeatMute = room_json::any(o, "roomSeatMute");
    // A strict read, unlike the text-form fields: a value of another kind here fails the entire
    // room.
    r.roomLock = chat_json::integer(o, "roomLock");
    r.roomPassword = room_json::any(o, "roomPassword");
    r.backgroundImage = room_json::any(o, "backgroundImage");
    r.screenSpeech = chat_json::integer(o, "screenSpeech");
    r.joinRoomNotice = chat_json::integer(o, "joinRoomNotice");
    r.giftNotic = chat_json::integer(o, "giftNotic");
    // A missing or null key leaves the list absent; an empty array gives a present list without
    // seats. Each element goes through MicInformation::fromJson, and one that throws ends the read
    // of the room.
    r.roomSeat = room_json::list<MicInformation>(o, "roomSeat");
    r.borderColor = chat_json::text(o, "borderColor");
    r.userVip = chat_json::text(o, "userVip");
    r.headFrameUrl = chat_json::text(o, "headFrameUrl");
    r.inRoom = chat_json::integer(o, "inRoom");
    r.lastEndTime = chat_json::text(o, "lastEndTime");
    r.banSpeech = chat_json::text(o, "banSpeech");
    r.initiator = chat_json::text(o, "initiator");
    r.summary = chat_json::text(o, "summary");
    r.meetingType = chat_json::integer(o, "meetingType");
    return r;
}

std::optional<RoomInfoEntity> RoomInfoEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<RoomInfoEntity>(json, error);
}

Json RoomInfoEntity::toJson() const
{
    Json j = Json::object();
    j["nickname"] = orNull(nickname);
    j["avatar"] = orNull(avatar);
    j["userSex"] = orNull(userSex);
    // Text-form fields go through textFormJson so that "null" becomes a JSON null. The original
    // kind is not restored: an id read as 12 is written as "12".
    j["id"] = textFormJson(id);
    j["userId"] = textFormJson(userId);
    j["roomNo"] = orNull(roomNo);
    j["roomCode"] = orNull(roomCode);
    j["roomName"] = orNull(roomName);
    j["roomNotice"] = orNull(roomNotice);
    j["roomType"] = roomType;
    j["roomCoverUrl"] = roomCoverUrl;
    j["status"] = textFormJson(status);
    j["startTime"] = startTime;
    j["endTime"] = endTime;
    j["duration"] = duration;
    // Goes out as a number whatever form it came in, and as 0 when the key was missing.
    j["userCount"] = Json(userCount);
    j["userTotalCount"] = textFormJson(userTotalCount);
    j["receiveIntegral"] = textFormJson(receiveIntegral);
    j["receiveGiftCount"] = textFormJson(receiveGiftCount);
    j["sendGiftUserCount"] = textFormJson(sendGiftUserCount);
    j["totalIncome"] = totalIncome;
    j["createTime"] = orNull(createTime);
    j["updateTime"] = orNull(updateTime);
    j["delFlag"] = textFormJson(delFlag);
    j["isFollower"] = textFormJson(isFollower);
    j["identity"] = textFormJson(identity);
    j["roomSeatLock"] = roomSeatLock;
    j["roomSeatMute"] = roomSeatMute;
    j["roomLock"] = orNull(roomLock);
    j["roomPassword"] = roomPassword;
    j["backgroundImage"] = backgroundImage;
    j["screenSpeech"] = orNull(screenSpeech);
    j["joinRoomNotice"] = orNull(joinRoomNotice);
    j["giftNotic"] = orNull(giftNotic);
    // The only key that may be left out of the result; other absent fields still get their key. An
    // empty seat list is written as [].
    if (roomSeat)
        j["roomSeat"] = room_json::listJson(*roomSeat);
    j["borderColor"] = orNull(borderColor);
    j["userVip"] = orNull(userVip);
    j["headFrameUrl"] = orNull(headFrameUrl);
    j["inRoom"] = orNull(inRoom);
    j["lastEndTime"] = orNull(lastEndTime);
    j["banSpeech"] = orNull(banSpeech);
    j["initiator"] = orNull(initiator);
    j["summary"] = orNull(summary);
    j["meetingType"] = orNull(meetingType);
    return j;
}

} // namespace voice_live
