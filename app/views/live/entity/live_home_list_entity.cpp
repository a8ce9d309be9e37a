/*
 * Reads and writes a page of live rooms through the shared page helpers, which find the room type
 * from the page's own lists member.
 */
#include "app/views/live/entity/live_home_list_entity.h"

namespace live {

LiveHomeListEntity LiveHomeListEntity::fromJson(const Json &json)
{
    return live_json::readPage<LiveHomeListEntity>(json, "live list page");
}

std::optional<LiveHomeListEntity> LiveHomeListEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveHomeListEntity>(json, error);
}

Json LiveHomeListEntity::toJson() const
{
    return live_json::pageJson(*this);
}

} // namespace live
