#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

namespace live {

// The envelope of every data message of a live room.
struct LiveMsgBodyRoot {
    std::optional<std::int64_t> msgType;
    std::optional<QString> content; // the payload; its form depends on msgType
    std::optional<QString> userId;  // the sender
    std::optional<QString> nickName;

    // Throws ChatJsonError for a value that is no object or a key of another kind than its own.
    static LiveMsgBodyRoot fromJson(const Json &json);
    static std::optional<LiveMsgBodyRoot> fromJson(const Json &json, QString *error);
    Json toJson() const;
};

} // namespace live
