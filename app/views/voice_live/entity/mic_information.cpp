/*
 * Converts one seat between JSON and a record. RoomInfoEntity uses these methods for the elements
 * of its "roomSeat" list, so a seat that throws on reading also fails the room that contains it.
 */
#include "app/views/voice_live/entity/mic_information.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

MicInformation MicInformation::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "seat");
    MicInformation r;
    r.micId = chat_json::text(o, "micId");
    r.userId = chat_json::text(o, "userId");
    r.nickName = chat_json::text(o, "nickName");
    // The three states stay optional, which keeps "not sent" distinct from false for code that
    // inspects the record.
    r.isSomeoneOnMic = chat_json::flag(o, "isSomeoneOnMic");
    r.isMute = chat_json::flag(o, "isMute");
    r.isLock = chat_json::flag(o, "isLock");
    r.userVip = chat_json::text(o, "userVip");
    r.headFrameUrl = chat_json::text(o, "headFrameUrl");
    // isSpeaking is not read, so a freshly read seat has it unset even if an earlier record of the
    // same seat had a value.
    return r;
}

std::optional<MicInformation> MicInformation::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<MicInformation>(json, error);
}

Json MicInformation::toJson() const
{
    Json j = Json::object();
    j["micId"] = orNull(micId);
    j["userId"] = orNull(userId);
    j["nickName"] = orNull(nickName);
    j["isSomeoneOnMic"] = orNull(isSomeoneOnMic);
    j["isMute"] = orNull(isMute);
    j["isLock"] = orNull(isLock);
    j["userVip"] = orNull(userVip);
    j["headFrameUrl"] = orNull(headFrameUrl);
    return j;
}

} // namespace voice_live
