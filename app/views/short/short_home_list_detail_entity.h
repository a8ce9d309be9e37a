#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// A short drama as the drama lists and the drama card message (type 18) carry it; the keys the chat
// reads. The whole object is kept for the player page.
struct ShortHomeListDetailEntity {
    std::optional<QString> coverUrl;
    std::optional<QString> name;
    std::optional<std::int64_t> episodes;
    std::optional<QString> tags; // a list of tags arrives joined by blanks
    std::optional<std::int64_t> playedCount;
    Json raw = Json::object();

    // Counts may arrive as decimal texts. Throws ChatJsonError for a value that is not an object or a
    // key of another kind.
    static ShortHomeListDetailEntity fromJson(const Json &json);
};
