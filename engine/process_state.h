#pragma once

#include <functional>

#include "engine/engine_export.h"

// Process-wide state (singletons, statics, installed hooks) registers how to return to its start-up
// value. The test harness runs every reset before each test, so tests do not depend on their order;
// the app itself never calls resetAll.
//
// Register from the file that owns the state, next to it:
//     PROCESS_STATE_RESET("SessionVm", [] { ... });
// A file that is not linked into a program registers nothing, and its state does not exist there either.
namespace process_state {

using Reset = std::function<void()>;

// Returns true so a registration can initialise a static. `name` is a static text used in failures.
ENGINE_EXPORT bool registerReset(const char *name, Reset reset);
// Runs every registered reset in registration order. A reset that throws is reported on stderr by name
// and the others still run; the return value is false then.
ENGINE_EXPORT bool resetAll();
// The number of registered resets (tests of the registry itself).
ENGINE_EXPORT int registeredCount();

} // namespace process_state

#define PROCESS_STATE_CONCAT_(a, b) a##b
#define PROCESS_STATE_CONCAT(a, b) PROCESS_STATE_CONCAT_(a, b)
// The flag of each registration is named by a counter, so files compiled together in one unit (a unity
// build batch) never clash over it.
#define PROCESS_STATE_RESET(name, ...)                                                                       \
    [[maybe_unused]] static const bool PROCESS_STATE_CONCAT(processStateReset_, __COUNTER__) =               \
        ::process_state::registerReset(name, __VA_ARGS__)
