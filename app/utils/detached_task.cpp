#include "app/utils/detached_task.h"

#include <exception>

#include "app/desktop/desktop_diagnostics.h"

namespace {

QCoro::Task<void> guarded(QCoro::Task<void> task, const char *what)
{
    try {
        co_await std::move(task);
    } catch (...) {
        DesktopDiagnostics::instance().reportUncaughtError(std::current_exception(), what);
    }
}

} // namespace

void startDetached(QCoro::Task<void> task, const char *what)
{
    // The guarding coroutine runs eagerly up to its first suspension; dropping its Task handle leaves the
    // frame to finish on its own (QCoro destroys it at final suspend).
    auto running = guarded(std::move(task), what);
    Q_UNUSED(running);
}
