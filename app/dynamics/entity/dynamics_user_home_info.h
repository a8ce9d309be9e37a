#pragma once

#include <QString>

#include <cstdint>
#include <optional>

#include "app/utils/json_util.h"

// A person's dynamics counters. Every key may be missing or null (an absent value).
struct DynamicsUserHomeInfo {
    std::optional<std::int64_t> subCount;        // users the person follows
    std::optional<std::int64_t> funsCount;       // the person's fans
    std::optional<std::int64_t> likeCount;       // likes received, as the page header shows them
    std::optional<std::int64_t> postCount;       // posts published
    std::optional<std::int64_t> getLikesCount;   // likes received, as the likes dialog shows them
    std::optional<std::int64_t> getCollectCount; // times the person's posts were collected
    std::optional<QString> backgroudImage;       // object-storage address of the header background
    std::optional<std::int64_t> isSub;           // 1 when the signed-in user follows the person

    bool followed() const { return isSub == 1; }

    // None (and the reason in `error`) when `json` is not an object or a key holds another kind of value.
    static std::optional<DynamicsUserHomeInfo> fromJson(const Json &json, QString *error = nullptr);
    // All eight keys, absent values as null.
    Json toJson() const;

    bool operator==(const DynamicsUserHomeInfo &) const = default;
};
