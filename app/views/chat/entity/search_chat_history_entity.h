#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// One hit of the history search as the service answers it. The all-chat search gives one per conversation
// (the newest hit's fields with the number of hits); the one-chat search gives one per message. Every key
// is read tolerantly: a missing key, null or a value of another kind leaves the field absent.
struct SearchChatHistoryEntity {
    std::optional<std::int64_t> chatType; // 0 one-to-one, 2 group
    std::optional<std::int64_t> msgType;
    std::optional<std::int64_t> resultCount;
    std::optional<QString> dataId;    // the peer's user id or the group id
    std::optional<std::int64_t> date; // epoch milliseconds
    // The message text; for media the body (an image URL, or the JSON text of a video or file).
    std::optional<QString> text;
    std::optional<QString> fp;
    std::optional<QString> senderId;
    std::optional<QString> senderDisplayName;

    // Anything that is not an object reads as a record with every field absent.
    static SearchChatHistoryEntity fromJson(const Json &json);

    friend bool operator==(const SearchChatHistoryEntity &, const SearchChatHistoryEntity &) = default;
};
