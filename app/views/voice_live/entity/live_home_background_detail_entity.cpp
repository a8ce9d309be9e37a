/*
 * Converts one background between JSON and a record of an integer id and two texts.
 * LiveHomeBackgroundEntity reads and writes its list elements through these methods, so an
 * exception thrown here also ends the read of the page.
 */
#include "app/views/voice_live/entity/live_home_background_detail_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

LiveHomeBackgroundDetailEntity LiveHomeBackgroundDetailEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "background");
    LiveHomeBackgroundDetailEntity r;
    r.id = chat_json::integer(o, "id");
    r.cover = chat_json::text(o, "cover");
    r.backgroundUrl = chat_json::text(o, "backgroundUrl");
    return r;
}

std::optional<LiveHomeBackgroundDetailEntity> LiveHomeBackgroundDetailEntity::fromJson(const Json &json,
                                                                                       QString *error)
{
    return chat_json::tryRead<LiveHomeBackgroundDetailEntity>(json, error);
}

Json LiveHomeBackgroundDetailEntity::toJson() const
{
    Json j = Json::object();
    // The assignment creates the key even when the id is absent, so the written object has the
    // same three keys whatever was read.
    j["id"] = orNull(id);
    j["cover"] = orNull(cover);
    j["backgroundUrl"] = orNull(backgroundUrl);
    return j;
}

} // namespace voice_live
