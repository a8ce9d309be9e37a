#include "app/views/live/entity/live_home_list_detail_entity.h"

#include "app/views/chat/entity/chat_json_read.h"

namespace {

// Room numbers and codes arrive as texts or as numbers, depending on the list that made the card.
std::optional<QString> textOrNumber(const Json &obj, const char *key)
{
    const auto it = obj.find(key);
    if (it != obj.end() && it->is_number())
        return chat_json::textForm(obj, key);
    return chat_json::text(obj, key);
}

} // namespace

LiveHomeListDetailEntity LiveHomeListDetailEntity::fromJson(const Json &json)
{
    const Json &obj = chat_json::requireObject(json, "LiveHomeListDetailEntity");
    LiveHomeListDetailEntity e;
    e.liveCoverUrl = chat_json::text(obj, "liveCoverUrl");
    e.liveRoomTitle = chat_json::text(obj, "liveRoomTitle");
    e.liveDescription = chat_json::text(obj, "liveDescription");
    e.liveRoomCode = textOrNumber(obj, "liveRoomCode");
    e.liveRoomNo = textOrNumber(obj, "liveRoomNo");
    return e;
}
