#pragma once

#include "tests/support/wait_until.h"

#include <qcoro/qcorotask.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

// Runs a task to completion from a test body by polling the event loop with a bound. An exception of
// the task is rethrown here; a task that does not finish in time fails the test with TaskTimedOut.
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

// A task that outlasted its bound. Not a std::runtime_error, so that a test expecting the task to fail
// with one never takes a task that is merely slow for the failure it expects.
class TaskTimedOut : public std::exception {
public:
    const char *what() const noexcept override { return "task did not finish in time"; }
};

// How much longer a task that outlasted its bound is waited for before the test goes on.
inline constexpr int kOverrunBoundMs = 120000;

// The bound passed and the task still runs: it fails the test, but the task may still use what the test is
// about to destroy (its fixture, its locals), and left running it would wake later inside another test and
// touch that memory. So it is waited for a while longer; one that does not end even then stops the program
// here, with its name, instead of crashing it later somewhere else.
inline void outlastedItsBound(const std::function<bool()> &done)
{
    if (!test_wait::until(done, kOverrunBoundMs)) {
        std::fprintf(stderr, "a task did not finish within %d ms after its bound; stopping here\n",
                     kOverrunBoundMs);
        std::fflush(stderr);
        std::abort();
    }
    throw TaskTimedOut();
}

template <class T> T run(QCoro::Task<T> task, int timeoutMs = 5000)
{
    auto out = std::make_shared<TaskOutcome<T>>();
    auto runner = captureTask(std::move(task), out);
    if (!test_wait::until([&] { return out->done; }, timeoutMs))
        outlastedItsBound([&] { return out->done; });
    if (out->error)
        std::rethrow_exception(out->error);
    return std::move(*out->value);
}

inline void run(QCoro::Task<void> task, int timeoutMs = 5000)
{
    auto out = std::make_shared<TaskOutcome<bool>>();
    auto runner = captureVoid(std::move(task), out);
    if (!test_wait::until([&] { return out->done; }, timeoutMs))
        outlastedItsBound([&] { return out->done; });
    if (out->error)
        std::rethrow_exception(out->error);
}

} // namespace foundations_test
