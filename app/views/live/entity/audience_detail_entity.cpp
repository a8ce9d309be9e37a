/*
 * Turns one audience member into a record and back. The throwing reader takes each key by its
 * kind, the optional one goes through tryRead, and the writer uses the same key names, so a
 * renamed key must change in both directions.
 */
#include "app/views/live/entity/audience_detail_entity.h"

#include "app/views/live/entity/live_json.h"

namespace live {

using chat_json::integer;
using chat_json::orNull;
using chat_json::text;
using live_json::textFormJson;

AudienceDetailEntity AudienceDetailEntity::fromJson(const Json &json)
{
    // A value that is no object throws here, before any field is read.
    const Json &o = chat_json::requireObject(json, "audience member");
    AudienceDetailEntity r;
    r.audienceStatus = integer(o, "audienceStatus");
    r.avatar = text(o, "avatar");
    r.banSpeech = text(o, "banSpeech");
    r.createTime = text(o, "createTime");
    r.delFlag = integer(o, "delFlag");
    r.isAdmin = integer(o, "isAdmin");
    r.joinRoomTime = text(o, "joinRoomTime");
    r.kicOut = text(o, "kicOut");
    r.liveRoomCode = text(o, "liveRoomCode");
    r.nickname = text(o, "nickname");
    r.outRoomTime = text(o, "outRoomTime");
    r.updateTime = text(o, "updateTime");
    // Kept as text whatever kind was sent: an id of 42 becomes "42", a missing one the word null.
    r.userId = chat_json::textForm(o, "userId");
    r.userSex = integer(o, "userSex");
    r.liveGiftIncome = chat_json::textForm(o, "liveGiftIncome");
    return r;
}

std::optional<AudienceDetailEntity> AudienceDetailEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<AudienceDetailEntity>(json, error);
}

// An absent optional still gets its key; the two text-form fields go through textFormJson because
// they are plain strings.
Json AudienceDetailEntity::toJson() const
{
    Json j = Json::object();
    j["audienceStatus"] = orNull(audienceStatus);
    j["avatar"] = orNull(avatar);
    j["banSpeech"] = orNull(banSpeech);
    j["createTime"] = orNull(createTime);
    j["delFlag"] = orNull(delFlag);
    j["isAdmin"] = orNull(isAdmin);
    j["joinRoomTime"] = orNull(joinRoomTime);
    j["kicOut"] = orNull(kicOut);
    j["liveRoomCode"] = orNull(liveRoomCode);
    j["nickname"] = orNull(nickname);
    j["outRoomTime"] = orNull(outRoomTime);
    j["updateTime"] = orNull(updateTime);
    j["userId"] = textFormJson(userId);
    j["userSex"] = orNull(userSex);
    j["liveGiftIncome"] = textFormJson(liveGiftIncome);
    return j;
}

} // namespace live
