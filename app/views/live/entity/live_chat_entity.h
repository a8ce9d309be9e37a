#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace live {

// One line of a live room's chat, also the content of chat and entrance messages.
struct LiveChatEntity {
    std::optional<QString> name; // the speaker's nickname
    std::optional<QString> content;
    std::optional<QString> userId;
    std::optional<std::int64_t> msgType; // 0 chat line, 10 entrance, 11 the room's description

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static LiveChatEntity fromJson(const Json &json);
    static std::optional<LiveChatEntity> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
