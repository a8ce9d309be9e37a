#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace voice_live {

// One chat line of a meeting room.
struct LiveChatEntity {
    std::optional<QString> name; // the writer; on a gift line one receiver
    std::optional<QString> content;
    std::optional<QString> userId;       // the writer; on a gift line the sender
    std::optional<std::int64_t> msgType; // 0 text, 4 gift, 9 entrance, 10 notice, 16 image
    std::optional<QString> userVip;
    std::optional<QString> headFrameUrl;
    std::optional<QString> nobilityUrl;
    std::optional<QString> danUrl;
    std::int64_t bubble = -1; // -1 when not sent

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static LiveChatEntity fromJson(const Json &json);
    static std::optional<LiveChatEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace voice_live
