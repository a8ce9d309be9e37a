/*
 * Writes a chosen forward target as a JSON object, with null for a value that is absent.
 */
#include "app/views/chat/entity/forward_select_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

Json ForwardSelectEntity::toJson() const
{
    using chat_json::orNull;
    Json j = Json::object();
    j["toId"] = orNull(toId);
    j["msgType"] = nullptr;
    j["chatType"] = orNull(chatType);
    j["name"] = orNull(name);
    return j;
}
