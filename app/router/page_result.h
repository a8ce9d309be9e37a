#pragma once

#include <QVariant>

#include "app/utils/shared_outcome.h"

#include <coroutine>
#include <memory>
#include <optional>

// The result of an opened page, dialog or sheet: completes once, when the page leaves its
// navigator's stack — with the value it was popped with, or empty when it left any other way
// (replaced, removed, navigator destroyed). Awaitable directly inside a QCoro::Task and
// copyable; every copy sees the same completion.
class PageResult {
public:
    PageResult();

    // A result that is already complete (e.g. the page went somewhere else than a stack).
    static PageResult completed(std::optional<QVariant> value = std::nullopt);

    bool isComplete() const;
    // The value once complete (empty before).
    std::optional<QVariant> value() const;

    // Completes the result; later calls are ignored. Waiting coroutines resume from the event
    // loop, never from inside the call, so the navigator finishes its own bookkeeping first.
    void complete(std::optional<QVariant> value);

    bool await_ready() const noexcept;
    void await_suspend(std::coroutine_handle<> handle);
    std::optional<QVariant> await_resume() const;

private:
    using Outcome = SharedOutcome<std::optional<QVariant>>;
    Outcome m_outcome;
};
