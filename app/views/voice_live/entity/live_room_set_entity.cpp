/*
 * Writes one settings entry as a JSON object with its three fields.
 */
#include "app/views/voice_live/entity/live_room_set_entity.h"

namespace voice_live {

Json LiveRoomSetEntity::toJson() const
{
    Json json = Json::object();
    json["id"] = id;
    json["name"] = name;
    json["icon"] = icon;
    return json;
}

} // namespace voice_live
