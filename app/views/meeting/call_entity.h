#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// The record of one call between two users: the body of a call invitation, the call data of a waiting
// record on the service, and the text of the chat message that records how the call ended. Every field
// may be empty.
struct CallEntity {
    std::optional<std::int64_t> mode; // 1 voice, 2 video
    std::optional<QString> fromUserId;
    std::optional<QString> fromUserName;
    std::optional<QString> toUserId;
    std::optional<QString> toUserName;
    std::optional<QString> gid;
    std::optional<QString> chanId;
    std::optional<std::int64_t> type; // how the call ended
    std::optional<QString> time;      // the call's length

    // All nine keys in the wire order; empty fields as null.
    Json toJson() const;
    // The record as it always travels: the JSON text of toJson.
    QString toJsonText() const;
    // Reads the nine keys strictly (a missing key or null is empty); throws ChatJsonError for a value that
    // is not an object or a key of another kind.
    static CallEntity fromJson(const Json &json);
};
