#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"
#include "app/views/live/entity/gift_details_entity.h"
#include "app/views/live/entity/live_json.h"

namespace live {

// One page of the gift catalogue.
struct GiftListEntity : live_json::Page<GiftDetailsEntity> {
    // Throws ChatJsonError for a value that is no object, a number of another kind or an element that
    // does not read.
    static GiftListEntity fromJson(const Json &json);
    static std::optional<GiftListEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
