/*
 * Converts one audience record between JSON and AudienceDetailEntity. Reading and writing mirror
 * each other field by field: a value read with `any` is written back as it is, one read with
 * `text` goes out through `orNull`, and one read with `textForm` through `textFormJson`. A new
 * field needs a line in both directions with the matching pair, or it is lost or changes form on a
 * round trip.
 */
#include "app/views/voice_live/entity/audience_detail_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;
using room_json::textFormJson;

AudienceDetailEntity AudienceDetailEntity::fromJson(const Json &json)
{
    // Runs before any field is read, so the lookups below work on what this check returned and not
    // on the raw argument.
    const Json &o = chat_json::requireObject(json, "audience record");
    AudienceDetailEntity r;
    r.audienceId = room_json::any(o, "audienceId");
    r.nickname = chat_json::text(o, "nickname");
    r.avatar = chat_json::text(o, "avatar");
    r.userSex = chat_json::textForm(o, "userSex");
    r.roomNo = chat_json::text(o, "roomNo");
    r.userId = chat_json::textForm(o, "userId");
    r.roomSeat = room_json::any(o, "roomSeat");
    r.joinRoomTime = chat_json::text(o, "joinRoomTime");
    r.outRoomTime = room_json::any(o, "outRoomTime");
    r.audienceStatus = chat_json::textForm(o, "audienceStatus");
    r.isAdmin = chat_json::textForm(o, "isAdmin");
    r.banSpeech = chat_json::textForm(o, "banSpeech");
    r.banType = room_json::any(o, "banType");
    r.banStartTime = room_json::any(o, "banStartTime");
    r.banEndTime = room_json::any(o, "banEndTime");
    // The key is spelled `kicOut` here and in toJson; correcting one side alone would break the
    // round trip.
    r.kicOut = chat_json::textForm(o, "kicOut");
    r.createTime = chat_json::text(o, "createTime");
    r.updateTime = chat_json::text(o, "updateTime");
    r.delFlag = chat_json::textForm(o, "delFlag");
    r.accountNumber = chat_json::text(o, "accountNumber");
    return r;
}

// Hands the work to `tryRead` and gives the outcome as an optional, with `error` passed along for
// the reason.
std::optional<AudienceDetailEntity> AudienceDetailEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<AudienceDetailEntity>(json, error);
}

// Assigns all twenty keys without condition, so a field that holds nothing still has its key in
// the result.
Json AudienceDetailEntity::toJson() const
{
    Json j = Json::object();
    j["audienceId"] = audienceId;
    j["nickname"] = orNull(nickname);
    j["avatar"] = orNull(avatar);
    j["userSex"] = textFormJson(userSex);
    j["roomNo"] = orNull(roomNo);
    j["userId"] = textFormJson(userId);
    j["roomSeat"] = roomSeat;
    j["joinRoomTime"] = orNull(joinRoomTime);
    j["outRoomTime"] = outRoomTime;
    j["audienceStatus"] = textFormJson(audienceStatus);
    j["isAdmin"] = textFormJson(isAdmin);
    j["banSpeech"] = textFormJson(banSpeech);
    j["banType"] = banType;
    j["banStartTime"] = banStartTime;
    j["banEndTime"] = banEndTime;
    j["kicOut"] = textFormJson(kicOut);
    j["createTime"] = orNull(createTime);
    j["updateTime"] = orNull(updateTime);
    j["delFlag"] = textFormJson(delFlag);
    j["accountNumber"] = orNull(accountNumber);
    return j;
}

} // namespace voice_live
