#pragma once

#include <cstdint>

// A post was edited and published again.
struct DynamicsEditEvent {
    std::int64_t id = 0;
};
