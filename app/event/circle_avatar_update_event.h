#pragma once

#include <QString>
#include <cstdint>

// A circle's avatar changed.
struct CircleAvatarUpdateEvent {
    std::int64_t circleId = 0;
    QString avatar;
};
