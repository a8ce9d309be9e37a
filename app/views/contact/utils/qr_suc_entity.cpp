/*
 * Serialises the entity in two steps, so the text form follows toJson.
 */
#include "app/views/contact/utils/qr_suc_entity.h"

Json QrSucEntity::toJson() const
{
    Json json = Json::object();
    json["type"] = type;
    json["content"] = content;
    return json;
}

QString QrSucEntity::toJsonText() const
{
    return json_util::dump(toJson());
}
