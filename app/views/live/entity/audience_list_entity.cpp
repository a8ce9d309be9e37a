/*
 * Reads and writes an audience page through the shared page helpers; a page without lists stays
 * distinct from one with an empty list.
 */
#include "app/views/live/entity/audience_list_entity.h"

namespace live {

AudienceListEntity AudienceListEntity::fromJson(const Json &json)
{
    return live_json::readPage<AudienceListEntity>(json, "audience page");
}

std::optional<AudienceListEntity> AudienceListEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<AudienceListEntity>(json, error);
}

Json AudienceListEntity::toJson() const
{
    return live_json::pageJson(*this);
}

} // namespace live
