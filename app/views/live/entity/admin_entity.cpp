/*
 * Reads one room admin from JSON and writes it back under the same two keys; passing an error
 * pointer selects the optional reader.
 */
#include "app/views/live/entity/admin_entity.h"

#include "app/views/live/entity/live_json.h"

namespace live {

AdminEntity AdminEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "room admin");
    AdminEntity r;
    r.nickName = chat_json::text(o, "nickName");
    r.userId = chat_json::textForm(o, "userId");
    return r;
}

std::optional<AdminEntity> AdminEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<AdminEntity>(json, error);
}

Json AdminEntity::toJson() const
{
    Json j = Json::object();
    j["nickName"] = chat_json::orNull(nickName);
    // userId is a plain string without an absent state, so orNull does not fit here.
    j["userId"] = live_json::textFormJson(userId);
    return j;
}

} // namespace live
