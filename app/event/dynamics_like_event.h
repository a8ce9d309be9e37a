#pragma once

#include <cstdint>
#include <optional>

// A post's like changed.
struct DynamicsLikeEvent {
    std::int64_t id = 0;
    int isLike = 0;                        // 1 liked
    std::optional<std::int64_t> likeTotal; // listeners take a missing total as 0
};
