#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// One room background.
struct LiveHomeBackgroundDetailEntity {
    std::optional<std::int64_t> id;
    std::optional<QString> cover;
    std::optional<QString> backgroundUrl;

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static LiveHomeBackgroundDetailEntity fromJson(const Json &json);
    static std::optional<LiveHomeBackgroundDetailEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
