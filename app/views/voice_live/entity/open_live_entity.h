#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// The room the service opened, as its reply to opening a meeting.
struct OpenLiveEntity {
    std::optional<QString> roomCode;
    std::optional<QString> roomNo;
    std::optional<QString> startTime;
    Json endTime;
    std::optional<std::int64_t> duration;
    std::optional<std::int64_t> userCount;
    std::optional<std::int64_t> userTotalCount;
    std::optional<std::int64_t> receiveIntegral;
    std::optional<std::int64_t> receiveGiftCount;
    std::optional<std::int64_t> sendGiftUserCount;
    std::optional<QString> createTime;
    std::optional<QString> updateTime;
    std::optional<std::int64_t> delFlag;

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static OpenLiveEntity fromJson(const Json &json);
    static std::optional<OpenLiveEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
