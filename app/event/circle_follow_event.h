#pragma once

#include <cstdint>

// The user followed a circle.
struct CircleFollowEvent {
    std::int64_t circleId = 0;
};
