/*
 * Converts a page of backgrounds between JSON and a record, leaving the elements to
 * LiveHomeBackgroundDetailEntity.
 */
#include "app/views/voice_live/entity/live_home_background_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

LiveHomeBackgroundEntity LiveHomeBackgroundEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "background page");
    LiveHomeBackgroundEntity r;
    r.count = chat_json::integer(o, "count");
    r.pageNo = chat_json::integer(o, "pageNo");
    r.pageSize = chat_json::integer(o, "pageSize");
    // Reading stops at the first element that does not read, and no partly filled page is
    // returned.
    r.lists = room_json::list<LiveHomeBackgroundDetailEntity>(o, "lists");
    return r;
}

std::optional<LiveHomeBackgroundEntity> LiveHomeBackgroundEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<LiveHomeBackgroundEntity>(json, error);
}

Json LiveHomeBackgroundEntity::toJson() const
{
    Json j = Json::object();
    j["count"] = orNull(count);
    j["pageNo"] = orNull(pageNo);
    j["pageSize"] = orNull(pageSize);
    // Only an absent list drops the key. A page read with [] is written with [], whereas one read
    // with null is written without "lists".
    if (lists)
        j["lists"] = room_json::listJson(*lists);
    return j;
}

} // namespace voice_live
