#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/utils/json_util.h"
#include "app/views/voice_live/entity/room_info_entity.h"

namespace voice_live {

// One page of meeting rooms. The service lists them under "lists", some answers under "list".
struct RoomListEntity {
    std::optional<std::int64_t> count;
    std::optional<std::int64_t> pageNo;
    std::optional<std::int64_t> pageSize;
    // The rooms of "lists", or of "list" when "lists" is missing or empty; absent when neither key is there.
    std::optional<std::vector<RoomInfoEntity>> lists;

    // Throws ChatJsonError for a value that is no object, a count that is no integer or a room that does
    // not read.
    static RoomListEntity fromJson(const Json &json);
    static std::optional<RoomListEntity> fromJson(const Json &json, QString *error);
    // count, pageNo, pageSize, then "lists" when there are rooms.
    Json toJson() const;
};

} // namespace voice_live
