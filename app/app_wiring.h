#pragma once

// The one place where the app root connects the foundation's hooks to the feature code, in the order the
// behaviour requires. The entry calls install() once before the first screen; tests that exercise the
// whole app call it in their set-up (the test harness empties every hook list before each test).
namespace app_wiring {

void install();

} // namespace app_wiring
