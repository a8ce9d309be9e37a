/*
 * Converts live room settings between JSON and LiveSetEntity. Reading takes the plain keys first,
 * lets a separate switch override the chat setting, then unpacks the admin list, which arrives as
 * JSON inside a string. A failure in one of these steps abandons the whole entity, so no
 * half-filled settings come back.
 */
#include "app/views/live/entity/live_set_entity.h"

#include "app/utils/utils.h"
#include "app/views/live/entity/live_json.h"

namespace live {

using chat_json::integer;
using chat_json::orNull;

namespace {

std::vector<AdminEntity> adminsOf(const Json &o)
{
    const auto it = o.find("roomAdmin");
    if (it == o.end() || Utils::isEmpty(*it))
        return {};
    if (!it->is_string())
        throw ChatJsonError(QStringLiteral("\"roomAdmin\" holds a value of another kind"));
    // The value is decoded a second time here: the outer parse left only a string, such as "[]",
    // which must itself parse to an array.
    const std::optional<Json> decoded = json_util::parse(QString::fromStdString(it->get<std::string>()));
    if (!decoded || !decoded->is_array())
        throw ChatJsonError(QStringLiteral("\"roomAdmin\" is not the text of a list"));
    std::vector<AdminEntity> admins;
    admins.reserve(decoded->size());
    // An exception from one element leaves this function too, so a single bad admin fails the
    // settings instead of shortening the list.
    for (const Json &element : *decoded)
        admins.push_back(AdminEntity::fromJson(element));
    return admins;
}

} // namespace

LiveSetEntity LiveSetEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "live room settings");
    LiveSetEntity r;
    r.bulletScreen = integer(o, "bulletScreen");
    r.isStreamer = integer(o, "isStreamer");
    r.liveRoomCode = chat_json::text(o, "liveRoomCode");
    r.specialEffects = integer(o, "specialEffects");
    r.uninterested = integer(o, "uninterested");
    r.userId = integer(o, "userId");
    r.securityCamera = integer(o, "securityCamera");
    r.mike = integer(o, "mike");
    r.givingGifts = integer(o, "givingGifts");
    // Only the integer 1 switches the chat off: "1" as text does not.
    const auto disable = o.find("bulletScreenDisable");
    // Must follow the reading of bulletScreen, which it overrides: 1 there and 1 here end as 0.
    // The kind is tested before the value because a JSON 1.0 would also compare equal to 1.
    if (disable != o.end() && !Utils::isEmpty(*disable) && disable->is_number_integer() && *disable == 1)
        r.bulletScreen = 0;
    r.roomAdmin = adminsOf(o);
    r.banSpeech = chat_json::textForm(o, "banSpeech");
    return r;
}

std::optional<LiveSetEntity> LiveSetEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveSetEntity>(json, error);
}

Json LiveSetEntity::toJson() const
{
    Json j = Json::object();
    j["bulletScreen"] = orNull(bulletScreen);
    j["isStreamer"] = orNull(isStreamer);
    j["liveRoomCode"] = orNull(liveRoomCode);
    j["specialEffects"] = orNull(specialEffects);
    j["uninterested"] = orNull(uninterested);
    j["userId"] = orNull(userId);
    j["securityCamera"] = orNull(securityCamera);
    j["mike"] = orNull(mike);
    j["givingGifts"] = orNull(givingGifts);
    // Not symmetrical with reading: adminsOf takes a non-empty list only as text, so this array
    // has to be dumped to a string before fromJson can read it.
    j["roomAdmin"] = live_json::listJson(roomAdmin);
    j["banSpeech"] = live_json::textFormJson(banSpeech);
    return j;
}

} // namespace live
