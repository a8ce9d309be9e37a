/*
 * Reads and writes a page of the gift catalogue through the shared page helpers; one gift that
 * does not read fails the whole page.
 */
#include "app/views/live/entity/gift_list_entity.h"

namespace live {

GiftListEntity GiftListEntity::fromJson(const Json &json)
{
    return live_json::readPage<GiftListEntity>(json, "gift catalogue page");
}

std::optional<GiftListEntity> GiftListEntity::fromJson(const Json &json, QString *error)
{
    return chat_json::tryRead<GiftListEntity>(json, error);
}

Json GiftListEntity::toJson() const
{
    return live_json::pageJson(*this);
}

} // namespace live
