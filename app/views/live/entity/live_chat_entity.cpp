/*
 * Converts one chat line between JSON and its record, with the same four keys both ways.
 */
#include "app/views/live/entity/live_chat_entity.h"

#include "app/views/live/entity/live_json.h"

namespace live {

using chat_json::orNull;

LiveChatEntity LiveChatEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "live chat line");
    LiveChatEntity r;
    r.name = chat_json::text(o, "name");
    r.content = chat_json::text(o, "content");
    // This id is strict text and optional: a numeric userId throws here, unlike the text-form ids
    // of the admin and audience records.
    r.userId = chat_json::text(o, "userId");
    r.msgType = chat_json::integer(o, "msgType");
    return r;
}

std::optional<LiveChatEntity> LiveChatEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveChatEntity>(json, error);
}

Json LiveChatEntity::toJson() const
{
    return Json{{"name", orNull(name)},
                {"content", orNull(content)},
                {"userId", orNull(userId)},
                {"msgType", orNull(msgType)}};
}

} // namespace live
