/*
 * Converts a room profile between JSON and a record that holds two sorts of fields. Optional texts
 * are read strictly, while text-form fields take the text form of what was sent and use "null" for
 * nothing. Each sort needs its own writer, orNull or textFormJson.
 */
#include "app/views/voice_live/entity/live_people_info_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;
using room_json::textFormJson;

LivePeopleInfoEntity LivePeopleInfoEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "room profile");
    LivePeopleInfoEntity r;
    r.nickname = chat_json::text(o, "nickname");
    // An id or age sent as 12 or as "12" becomes the same "12".
    r.userSex = chat_json::textForm(o, "userSex");
    r.userId = chat_json::textForm(o, "userId");
    r.accountNumber = chat_json::text(o, "accountNumber");
    r.city = chat_json::text(o, "city");
    r.whatSUp = chat_json::text(o, "whatSUp");
    r.age = chat_json::textForm(o, "age");
    r.isFollower = chat_json::textForm(o, "isFollower");
    return r;
}

std::optional<LivePeopleInfoEntity> LivePeopleInfoEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LivePeopleInfoEntity>(json, error);
}

Json LivePeopleInfoEntity::toJson() const
{
    Json j = Json::object();
    j["nickname"] = orNull(nickname);
    // Turns the stored "null" back into a JSON null; a plain assignment would send the four
    // letters as text.
    j["userSex"] = textFormJson(userSex);
    j["userId"] = textFormJson(userId);
    j["accountNumber"] = orNull(accountNumber);
    j["city"] = orNull(city);
    j["whatSUp"] = orNull(whatSUp);
    j["age"] = textFormJson(age);
    j["isFollower"] = textFormJson(isFollower);
    return j;
}

} // namespace voice_live
