#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/voice_live/entity/audience_detail_entity.h"

namespace voice_live {

// One page of a meeting room's audience.
struct AudienceListEntity {
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> pageNo;
    std::optional<std::int64_t> pageSize;
    Json extend;
    std::optional<std::vector<AudienceDetailEntity>> lists; // only when the key was there

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static AudienceListEntity fromJson(const Json &json);
    static std::optional<AudienceListEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
