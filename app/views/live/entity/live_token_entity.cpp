/*
 * Reads and writes the one-key token object; a wrong shape gives an empty token instead of an
 * exception, just like a token sent empty.
 */
#include "app/views/live/entity/live_token_entity.h"

Json LiveTokenEntity::toJson() const
{
    Json json = Json::object();
    json["token"] = token.toStdString();
    return json;
}

LiveTokenEntity LiveTokenEntity::fromJson(const Json &data)
{
    LiveTokenEntity entity;
    if (!data.is_object())
        return entity;
    const auto found = data.find("token");
    if (found != data.end() && found->is_string())
        entity.token = QString::fromStdString(found->get<std::string>());
    return entity;
}
