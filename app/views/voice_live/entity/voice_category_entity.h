#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// One room type of the meeting rooms.
struct VoiceCategoryEntity {
    std::optional<std::int64_t> typeId; // its decimal text is the room's roomType
    std::optional<QString> typeName;
    std::optional<QString> typeDescription;
    std::optional<std::int64_t> typeStatus;
    std::optional<std::int64_t> sort;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<std::int64_t> delFlag;
    std::optional<QString> typeImg;

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static VoiceCategoryEntity fromJson(const Json &json);
    static std::optional<VoiceCategoryEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
