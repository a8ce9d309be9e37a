/*
 * Converts a page of audience entries between JSON and a record. Reading hands each element of
 * "lists" to AudienceDetailEntity::fromJson, so one element that does not read rejects the whole
 * page.
 */
#include "app/views/voice_live/entity/audience_list_entity.h"

#include "app/views/voice_live/entity/room_json.h"

namespace voice_live {

using chat_json::orNull;

AudienceListEntity AudienceListEntity::fromJson(const Json &json)
{
    const Json &o = chat_json::requireObject(json, "audience page");
    AudienceListEntity r;
    r.count = chat_json::integer(o, "count");
    r.pageNo = chat_json::integer(o, "pageNo");
    r.pageSize = chat_json::integer(o, "pageSize");
    // Copied whatever its kind; a missing key and a sent null both end up as null.
    r.extend = room_json::any(o, "extend");
    r.lists = room_json::list<AudienceDetailEntity>(o, "lists");
    return r;
}

std::optional<AudienceListEntity> AudienceListEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<AudienceListEntity>(json, error);
}

Json AudienceListEntity::toJson() const
{
    Json j = Json::object();
    j["count"] = orNull(count);
    j["pageNo"] = orNull(pageNo);
    j["pageSize"] = orNull(pageSize);
    j["extend"] = extend;
    // An absent list leaves the key out, while an empty one is written as []. A null list was read
    // as absent, so it loses its key too.
    if (lists)
        j["lists"] = room_json::listJson(*lists);
    return j;
}

} // namespace voice_live
