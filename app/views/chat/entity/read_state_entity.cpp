/*
 * Writes the three ids of a read receipt as one object that carries its three keys even when an id
 * is absent.
 */
#include "app/views/chat/entity/read_state_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

Json ReadStateEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["groupId"] = orNull(groupId);
    j["fromUid"] = orNull(fromUid);
    j["toUid"] = orNull(toUid);
    return j;
}
