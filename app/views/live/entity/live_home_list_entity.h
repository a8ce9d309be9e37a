#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"
#include "app/views/live/entity/live_home_list_detail_entity.h"
#include "app/views/live/entity/live_json.h"

namespace live {

// One page of live rooms.
struct LiveHomeListEntity : live_json::Page<LiveHomeListDetailEntity> {
    // Throws ChatJsonError for a value that is no object, a number of another kind or an element that
    // does not read.
    static LiveHomeListEntity fromJson(const Json &json);
    static std::optional<LiveHomeListEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
