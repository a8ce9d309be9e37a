#include "app/dynamics/entity/topic_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

TopicEntity TopicEntity::fromJson(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "TopicEntity");
    TopicEntity e;
    const auto id = obj.find("id");
    if (id != obj.end() && id->is_number())
        e.id = chat_json::textForm(obj, "id");
    else
        e.id = chat_json::text(obj, "id");
    e.img = chat_json::text(obj, "img");
    e.name = chat_json::text(obj, "name");
    e.description = chat_json::text(obj, "description");
    e.raw = obj;
    return e;
}
