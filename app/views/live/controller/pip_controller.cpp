#include "app/views/live/controller/pip_controller.h"

#include "engine/process_state.h"

namespace {

// Lives to the end of the process once registered (like the other process-wide objects, never destroyed
// after the application object is gone); only the process reset of the tests removes it.
PipController *&slot()
{
    static PipController *controller = nullptr;
    return controller;
}

PROCESS_STATE_RESET("PipController", [] {
    delete slot();
    slot() = nullptr;
});

} // namespace

PipController *PipController::registered()
{
    return slot();
}

PipController &PipController::ensureRegistered()
{
    if (!slot())
        slot() = new PipController;
    return *slot();
}

QCoro::Task<void> PipController::pipInit()
{
    co_return;
}
