#pragma once

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

#include "app/utils/future_awaiter.h"

// The one way to await work off the UI thread: `co_await off_thread::run(fn)` runs `fn` on the global
// thread pool and resumes the awaiting coroutine on the UI thread with its result. Any exception `fn`
// throws is rethrown to the awaiting coroutine as it was thrown (QtConcurrent alone only carries
// QException). `fn` must not touch UI objects. Name the task before awaiting it (docs/coroutines.md).
namespace off_thread {

namespace detail {

template <class R> struct Result {
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> value{};
    std::exception_ptr error;
};

} // namespace detail

template <class F> QCoro::Task<std::invoke_result_t<std::decay_t<F>>> run(F fn)
{
    using R = std::invoke_result_t<std::decay_t<F>>;
    using Carried = detail::Result<R>;
    FutureAwaiter<Carried> job(QtConcurrent::run([work = std::move(fn)]() mutable {
        Carried carried;
        try {
            if constexpr (std::is_void_v<R>) {
                work();
                carried.value = true;
            } else {
                carried.value.emplace(work());
            }
        } catch (...) {
            carried.error = std::current_exception();
        }
        return carried;
    }));
    Carried done = co_await job;
    if (done.error)
        std::rethrow_exception(done.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*done.value);
}

} // namespace off_thread
