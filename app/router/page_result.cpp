#include "app/router/page_result.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <vector>

struct PageResult::State
{
    bool complete = false;
    std::optional<QVariant> value;
    std::vector<std::coroutine_handle<>> waiters;
};

PageResult::PageResult()
    : m_state(std::make_shared<State>())
{
}

PageResult PageResult::completed(std::optional<QVariant> value)
{
    PageResult result;
    result.m_state->complete = true;
    result.m_state->value = std::move(value);
    return result;
}

bool PageResult::isComplete() const
{
    return m_state->complete;
}

std::optional<QVariant> PageResult::value() const
{
    return m_state->value;
}

void PageResult::complete(std::optional<QVariant> value)
{
    if (m_state->complete)
        return;
    m_state->complete = true;
    m_state->value = std::move(value);
    auto waiters = std::move(m_state->waiters);
    m_state->waiters.clear();
    for (auto handle : waiters) {
        auto *app = QCoreApplication::instance();
        if (!app) {
            handle.resume();
            continue;
        }
        QMetaObject::invokeMethod(app, [handle]() { handle.resume(); }, Qt::QueuedConnection);
    }
}

bool PageResult::await_ready() const noexcept
{
    return m_state->complete;
}

void PageResult::await_suspend(std::coroutine_handle<> handle)
{
    m_state->waiters.push_back(handle);
}

std::optional<QVariant> PageResult::await_resume() const
{
    return m_state->value;
}
