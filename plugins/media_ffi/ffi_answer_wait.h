#pragma once

#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <optional>

// The answer to one request of the media client, awaited by one coroutine. The waiter is resumed from the
// event loop exactly once: by the answer or by its time-out, whichever comes first. What is still queued
// for it goes with this object, so nothing ever resumes a waiter that has already gone on, and a waiter
// that was abandoned (its room is gone) is never resumed at all.
//
// A wait made with its room's set of waits is in that set for as long as it lives, answered or not: the room
// abandons every one of them when it goes, so a waiter whose answer is already on its way (settled by the
// room's leave, its wake still queued) does not resume into the room either.
class FfiAnswerWait final : public QObject {
    Q_OBJECT
public:
    explicit FfiAnswerWait(QSet<FfiAnswerWait *> *waits = nullptr);
    ~FfiAnswerWait() override;

    // Records the answer (empty: it succeeded) and wakes the waiter; later answers are ignored.
    void settle(const QString &failure);
    bool isSettled() const { return m_answer.has_value(); }
    // Why the request failed; empty when it succeeded or has no answer yet.
    QString failure() const { return m_answer.value_or(QString()); }
    // The waiter stays suspended for good: what it would resume to is gone. It leaves its set of waits.
    void abandon();
    // Abandons every wait of `waits` and empties it.
    static void abandonAll(QSet<FfiAnswerWait *> &waits);

    class Awaiter {
    public:
        Awaiter(FfiAnswerWait *wait, std::chrono::milliseconds timeout) : m_wait(wait), m_timeout(timeout) {}
        bool await_ready() const noexcept { return m_wait->isSettled(); }
        void await_suspend(std::coroutine_handle<> waiting) { m_wait->suspend(waiting, m_timeout); }
        // True when the answer came, false at the time-out.
        bool await_resume() const noexcept { return m_wait->isSettled(); }

    private:
        FfiAnswerWait *m_wait;
        std::chrono::milliseconds m_timeout;
    };
    // `co_await wait.until(timeout)`: true when answered in time.
    Awaiter until(std::chrono::milliseconds timeout) { return Awaiter(this, timeout); }

private:
    void suspend(std::coroutine_handle<> waiting, std::chrono::milliseconds timeout);
    void wake();

    std::optional<QString> m_answer;
    QSet<FfiAnswerWait *> *m_waits = nullptr;
    bool m_abandoned = false;
    std::coroutine_handle<> m_waiting;
    QTimer m_timeout;
};
