#pragma once

#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

// Starts `task` without awaiting it. An exception escaping the task is reported to the diagnostics
// uncaught-error handler instead of vanishing with the abandoned coroutine. `what` names the work for the
// standard error only (a static text; never user content).
void startDetached(QCoro::Task<void> task, const char *what);

// The same for a task with a result, which nobody reads.
template <class T>
requires(!std::is_void_v<T>) void startDetached(QCoro::Task<T> task, const char *what)
{
    auto dropResult = [](QCoro::Task<T> running) -> QCoro::Task<void> {
        auto awaited = std::move(running);
        co_await std::move(awaited);
    }(std::move(task));
    startDetached(std::move(dropResult), what);
}
