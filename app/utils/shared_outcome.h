#pragma once

#include <QtGlobal>

#include <QCoro/QCoroTask>

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace shared_outcome_detail {

// Runs `resume` from the event loop (never inside the caller), or at once when there is no event loop.
void post(std::function<void()> resume);
// Runs `fire` once from the event loop, never earlier than `timeout` from now. Returns what cancels it (a
// no-op once it has fired); empty when there is no event loop to fire it.
std::function<void()> after(std::chrono::milliseconds timeout, std::function<void()> fire);

} // namespace shared_outcome_detail

// One result, many waiters. A SharedOutcome settles once, with a value or an error; every copy shares it.
// Each waiter may await it any number of times, also after an earlier timed wait gave up, so work that
// outlived a time-out is joined on retry instead of being started again. Waiters resume from the event loop,
// never inside the call that settles the outcome. UI thread only.
//
// Awaiting the outcome itself gives the value (or rethrows the error); `waitFor` only tells whether it
// settled in time. The awaiter holds a pointer to the shared state (docs/coroutines.md); keep the outcome
// in a named local while awaiting it.
template <class T> class SharedOutcome {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

    struct Waiter {
        quint64 id;
        std::coroutine_handle<> handle;
    };
    struct State : std::enable_shared_from_this<State> {
        bool settled = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<Waiter> waiters;
        quint64 nextId = 1;

        void settle()
        {
            settled = true;
            auto resumeAll = std::move(waiters);
            waiters.clear();
            for (const Waiter &waiter : resumeAll) {
                const std::coroutine_handle<> handle = waiter.handle;
                shared_outcome_detail::post([handle] { handle.resume(); });
            }
        }
        // Removes a waiter that has not been resumed yet; false when settling already took it.
        bool withdraw(quint64 id)
        {
            for (auto it = waiters.begin(); it != waiters.end(); ++it) {
                if (it->id == id) {
                    waiters.erase(it);
                    return true;
                }
            }
            return false;
        }
    };

public:
    // Waits for the value (rethrowing the error). Holds only a pointer to the shared state.
    class Awaiter {
    public:
        explicit Awaiter(State *state) : m_state(state) {}
        bool await_ready() const noexcept { return m_state->settled; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            m_state->waiters.push_back({m_state->nextId++, handle});
        }
        T await_resume() const
        {
            if (m_state->error)
                std::rethrow_exception(m_state->error);
            if constexpr (!std::is_void_v<T>)
                return *m_state->value; // a copy: every waiter receives the same value
        }

    private:
        State *m_state;
    };

    // A pending outcome, settled later by complete() or fail().
    SharedOutcome() : m_state(std::make_shared<State>()) {}

    // Starts `task` now; the outcome settles with its result or the exception it throws.
    static SharedOutcome start(QCoro::Task<T> task)
    {
        SharedOutcome outcome;
        // The runner holds a copy, so the outcome lives until the task ends even when every waiter gave up.
        auto runner = [](QCoro::Task<T> work, SharedOutcome into) -> QCoro::Task<void> {
            try {
                if constexpr (std::is_void_v<T>) {
                    co_await std::move(work);
                    into.complete();
                } else {
                    T value = co_await std::move(work);
                    into.complete(std::move(value));
                }
            } catch (...) {
                into.fail(std::current_exception());
            }
        }(std::move(task), outcome);
        Q_UNUSED(runner);
        return outcome;
    }
    // Calls `action` (returning QCoro::Task<T>) and starts its task; an action that throws when called gives
    // an outcome failed with that exception.
    template <class Action> static SharedOutcome run(Action &&action)
    {
        try {
            return start(std::forward<Action>(action)());
        } catch (...) {
            return failed(std::current_exception());
        }
    }
    static SharedOutcome failed(std::exception_ptr error)
    {
        SharedOutcome outcome;
        outcome.fail(std::move(error));
        return outcome;
    }
    static SharedOutcome completed(Stored value) requires(!std::is_void_v<T>)
    {
        SharedOutcome outcome;
        outcome.complete(std::move(value));
        return outcome;
    }

    // Settles with a value; ignored once settled.
    void complete(Stored value) requires(!std::is_void_v<T>)
    {
        if (m_state->settled)
            return;
        m_state->value.emplace(std::move(value));
        m_state->settle();
    }
    void complete() requires std::is_void_v<T>
    {
        if (m_state->settled)
            return;
        m_state->value.emplace();
        m_state->settle();
    }
    // Settles with an error; ignored once settled.
    void fail(std::exception_ptr error)
    {
        if (m_state->settled)
            return;
        m_state->error = std::move(error);
        m_state->settle();
    }

    bool isSettled() const { return m_state->settled; }
    std::exception_ptr error() const { return m_state->error; }
    // The value once settled without error (empty before, and after an error).
    std::optional<Stored> value() const requires(!std::is_void_v<T>) { return m_state->value; }

    Awaiter operator co_await() const { return Awaiter(m_state.get()); }

    // Waits until the outcome settles or `timeout` passes (negative: no limit); true when settled. Giving up
    // leaves the outcome and its work untouched, so a later wait joins the same work.
    QCoro::Task<bool> waitFor(std::chrono::milliseconds timeout) const
    {
        // Copied before the first suspension: the outcome this was called on may be gone when the wait ends.
        const std::shared_ptr<State> state = m_state;
        if (state->settled)
            co_return true;
        TimedAwaiter waiting(state.get(), timeout);
        co_await waiting;
        co_return state->settled;
    }

    bool sharesStateWith(const SharedOutcome &other) const { return m_state == other.m_state; }
    friend bool operator==(const SharedOutcome &a, const SharedOutcome &b) { return a.m_state == b.m_state; }

private:
    // Resumes at settling or at the time-out, whichever comes first, exactly once.
    class TimedAwaiter {
    public:
        TimedAwaiter(State *state, std::chrono::milliseconds timeout) : m_state(state), m_timeout(timeout) {}
        bool await_ready() const noexcept { return m_state->settled; }
        void await_suspend(std::coroutine_handle<> handle)
        {
            const quint64 id = m_state->nextId++;
            m_state->waiters.push_back({id, handle});
            if (m_timeout.count() < 0)
                return;
            // The timer must not keep the state alive: it only looks whether the waiter is still there.
            std::weak_ptr<State> weak = m_state->weak_from_this();
            m_cancelTimer = shared_outcome_detail::after(m_timeout, [weak, id, handle] {
                if (auto state = weak.lock(); state && state->withdraw(id))
                    handle.resume();
            });
        }
        // Settled first: the timer has nothing left to do.
        void await_resume() noexcept
        {
            if (std::function<void()> cancel = std::move(m_cancelTimer))
                cancel();
        }

    private:
        State *m_state;
        std::chrono::milliseconds m_timeout;
        std::function<void()> m_cancelTimer;
    };

    std::shared_ptr<State> m_state;
};
