#include "app/startup/task_outcome.h"

#include <QCoro/QCoroSignal>

std::shared_ptr<TaskOutcome> TaskOutcome::start(QCoro::Task<void> task)
{
    auto outcome = std::shared_ptr<TaskOutcome>(new TaskOutcome);
    run(outcome, std::move(task));
    return outcome;
}

std::shared_ptr<TaskOutcome> TaskOutcome::failed(std::exception_ptr error)
{
    auto outcome = std::shared_ptr<TaskOutcome>(new TaskOutcome);
    outcome->m_error = std::move(error);
    outcome->m_settled = true;
    return outcome;
}

void TaskOutcome::run(std::shared_ptr<TaskOutcome> outcome, QCoro::Task<void> task)
{
    // The runner owns a reference, so the outcome outlives every waiter that gave up on it.
    auto runner = [](std::shared_ptr<TaskOutcome> o, QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            o->m_error = std::current_exception();
        }
        o->m_settled = true;
        emit o->settled();
    }(std::move(outcome), std::move(task));
    Q_UNUSED(runner);
}

QCoro::Task<bool> TaskOutcome::waitFor(std::shared_ptr<TaskOutcome> outcome,
                                       std::chrono::milliseconds timeout)
{
    if (outcome->m_settled)
        co_return true;
    // The awaiter is named first: g++ 12 may destroy a temporary inside a co_await expression twice.
    auto settledOrTimedOut = qCoro(outcome.get(), &TaskOutcome::settled, timeout);
    const auto result = co_await std::move(settledOrTimedOut);
    co_return result.has_value() || outcome->m_settled;
}
