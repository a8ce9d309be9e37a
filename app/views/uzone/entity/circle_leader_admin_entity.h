#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The signed-in user's management record of one circle: how many days they have managed it, who they are
// and their role (1 the leader, 2 a sub-leader).
struct CircleLeaderAdminEntity {
    std::optional<std::int64_t> manageTime;
    std::optional<QString> nickname;
    std::optional<std::int64_t> type;
    std::optional<QString> userAvatarFileName;
    std::optional<std::int64_t> userId;

    // None when a present field has another kind than its own (integers only from JSON integers, texts only
    // from JSON strings) or the record is no object; null and missing fields stay empty.
    static std::optional<CircleLeaderAdminEntity> fromJson(const Json &json);
};
