#pragma once

#include "tests/support/wait_until.h"

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs a task to completion from a test body by polling the event loop with a bound. An exception of
// the task is rethrown here; a task that does not finish in time fails the test with an exception.
namespace foundations_test {

template <class T> struct TaskOutcome {
    bool done = false;
    std::optional<T> value;
    std::exception_ptr error;
};

template <class T> QCoro::Task<void> captureTask(QCoro::Task<T> task, std::shared_ptr<TaskOutcome<T>> out)
{
    try {
        out->value.emplace(co_await std::move(task));
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::shared_ptr<TaskOutcome<bool>> out)
{
    try {
        co_await std::move(task);
        out->value = true;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

template <class T> T run(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto out = std::make_shared<TaskOutcome<T>>();
    auto runner = captureTask(std::move(task), out);
    if (!test_wait::until([&] { return out->done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (out->error)
        std::rethrow_exception(out->error);
    return std::move(*out->value);
}

inline void run(QCoro::Task<void> task, int timeoutMs = 5000)
{
    auto out = std::make_shared<TaskOutcome<bool>>();
    auto runner = captureVoid(std::move(task), out);
    if (!test_wait::until([&] { return out->done; }, timeoutMs))
        throw std::runtime_error("task did not finish in time");
    if (out->error)
        std::rethrow_exception(out->error);
}

} // namespace foundations_test
