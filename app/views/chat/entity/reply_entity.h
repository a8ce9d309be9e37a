#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The body of a reply (type 9): the quoted message and the reply itself.
class ReplyEntity {
public:
    std::optional<QString> reply;     // the quoted content; "[原消息已被撤回]" once it was revoked
    std::optional<QString> msg;       // the reply text
    std::optional<QString> replyName; // the quoted sender's display name
    std::optional<std::int64_t> replyType; // the quoted message's type; 0 once it was revoked

    static ReplyEntity fromJson(const Json &json); // throws ChatJsonError
    Json toJson() const;
};
