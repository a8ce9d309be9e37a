#pragma once

#include <QObject>

#include <QCoro/QCoroTask>

#include <any>
#include <chrono>
#include <exception>
#include <memory>

// The outcome of a task that runs on its own: whoever holds it can wait for it (with a time-out) any number
// of times, also after an earlier wait gave up. This is what lets a timed-out start-up step be awaited again
// on retry without calling its action twice.
class TaskOutcome : public QObject {
    Q_OBJECT
public:
    // Starts `task` at once and returns its outcome.
    static std::shared_ptr<TaskOutcome> start(QCoro::Task<void> task);
    template <class T> static std::shared_ptr<TaskOutcome> start(QCoro::Task<T> task)
    {
        auto outcome = std::shared_ptr<TaskOutcome>(new TaskOutcome);
        run(outcome, [](QCoro::Task<T> t, std::shared_ptr<TaskOutcome> o) -> QCoro::Task<void> {
            o->m_value = co_await std::move(t);
        }(std::move(task), outcome));
        return outcome;
    }
    // An outcome that failed before any task ran (an action that threw when called).
    static std::shared_ptr<TaskOutcome> failed(std::exception_ptr error);

    // Waits until the outcome is settled or `timeout` passed (negative: no limit). True when settled.
    static QCoro::Task<bool> waitFor(std::shared_ptr<TaskOutcome> outcome, std::chrono::milliseconds timeout);

    bool isSettled() const { return m_settled; }
    std::exception_ptr error() const { return m_error; }
    const std::any &value() const { return m_value; }

signals:
    void settled();

private:
    TaskOutcome() = default;
    static void run(std::shared_ptr<TaskOutcome> outcome, QCoro::Task<void> task);

    bool m_settled = false;
    std::exception_ptr m_error;
    std::any m_value;
};
