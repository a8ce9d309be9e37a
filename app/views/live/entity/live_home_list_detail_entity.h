#pragma once

#include <QString>

#include <optional>

#include "app/utils/json_util.h"

// A live room as the live lists and the live card message (type 17) carry it; the keys the chat reads.
struct LiveHomeListDetailEntity {
    std::optional<QString> liveCoverUrl;
    std::optional<QString> liveRoomTitle;
    std::optional<QString> liveDescription;
    std::optional<QString> liveRoomCode;
    std::optional<QString> liveRoomNo;

    // Texts, null or missing (absent); a number is taken as its decimal text. Throws ChatJsonError.
    static LiveHomeListDetailEntity fromJson(const Json &json);
};
