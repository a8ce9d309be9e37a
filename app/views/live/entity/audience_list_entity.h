#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"
#include "app/views/live/entity/audience_detail_entity.h"
#include "app/views/live/entity/live_json.h"

namespace live {

// One page of a live room's audience.
struct AudienceListEntity : live_json::Page<AudienceDetailEntity> {
    // Throws ChatJsonError for a value that is no object, a number of another kind or an element that
    // does not read.
    static AudienceListEntity fromJson(const Json &json);
    static std::optional<AudienceListEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
