/*
 * Puts the PageResult interface over one SharedOutcome member, which completing, polling and
 * co_await all go through, so awaiting a result that is already settled does not suspend.
 */
#include "app/router/page_result.h"

PageResult::PageResult() = default;

PageResult PageResult::completed(std::optional<QVariant> value)
{
    PageResult result;
    result.complete(std::move(value));
    return result;
}

bool PageResult::isComplete() const
{
    return m_outcome.isSettled();
}

std::optional<QVariant> PageResult::value() const
{
    // Never fails, so a settled outcome always holds a value.
    const auto settled = m_outcome.value();
    // An unsettled result and one completed empty both read as nullopt here; only isComplete()
    // tells them apart.
    return settled ? *settled : std::nullopt;
}

void PageResult::complete(std::optional<QVariant> value)
{
    m_outcome.complete(std::move(value));
}

bool PageResult::await_ready() const noexcept
{
    return m_outcome.isSettled();
}

void PageResult::await_suspend(std::coroutine_handle<> handle)
{
    auto waiting = m_outcome.operator co_await();
    waiting.await_suspend(handle);
}

std::optional<QVariant> PageResult::await_resume() const
{
    return value();
}
