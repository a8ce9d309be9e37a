#pragma once

#include <cstdint>

// A post was deleted or is gone.
struct DynamicsDelEvent {
    std::int64_t id = 0;
};
