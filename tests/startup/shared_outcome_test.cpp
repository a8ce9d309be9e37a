/*
 * Tests SharedOutcome, a result that is settled once, with a value or an error, and can be awaited
 * by many coroutines through copies that share its state. Small waiter coroutines are started,
 * left to run on their own, and write what they get into a shared Seen record. A waiter on an open
 * outcome is resumed from the event loop, so tests wait before reading the record; on a settled
 * outcome the waiter finishes within the call. The later tests look at timed waits and the timers
 * behind them, and at turning a task into an outcome.
 */
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/utils/shared_outcome.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/timer_audit.h"
#include "tests/support/wait_until.h"

namespace shared_outcome_test {

using namespace std::chrono_literals;

namespace {

// What the waiters observed, in order of arrival. It is held by shared_ptr in both the test and
// the coroutines, so a waiter that ends late still has a place to write.
struct Seen {
    std::vector<int> values;
    std::vector<QString> errors;
    std::vector<bool> waits;
};

// One waiter: awaits the outcome `times` times and notes each value or error.
QCoro::Task<void> awaitAndNote(SharedOutcome<int> outcome, std::shared_ptr<Seen> seen, int times = 1)
{
    // The outcome and the record are taken by value: the coroutine frame then holds its own copies
    // and does not depend on the caller's locals after a suspension.
    for (int i = 0; i < times; ++i) {
        try {
            const int value = co_await outcome;
            seen->values.push_back(value);
        } catch (const std::runtime_error &error) {
            seen->errors.push_back(QString::fromLatin1(error.what()));
        }
    }
}

// Notes true if the outcome settled within the timeout and false if the time ran out. A negative
// timeout sets no limit.
QCoro::Task<void> waitAndNote(SharedOutcome<int> outcome, std::chrono::milliseconds timeout,
                              std::shared_ptr<Seen> seen)
{
    auto waiting = outcome.waitFor(timeout);
    const bool settled = co_await std::move(waiting);
    seen->waits.push_back(settled);
}

// Work that ends when `gate` opens and counts how often it was started.
QCoro::Task<int> gatedWork(SharedOutcome<void> gate, std::shared_ptr<int> started, int result)
{
    // QCoro tasks run at once up to their first suspension, so the start is counted before the
    // caller gets the task back.
    ++*started;
    co_await gate;
    co_return result;
}

// The coroutine has already run to its first suspension or its end when it gets here. Dropping the
// QCoro task does not cancel it; the frame lives on until the coroutine finishes.
void startWaiter(QCoro::Task<void> task)
{
    // Runs on its own; the Seen record is how the test observes it.
    auto running = std::move(task);
    Q_UNUSED(running);
}

} // namespace

TEST(SharedOutcome, EveryWaiterGetsTheValueFromTheEventLoopNotInsideComplete)
{
    SharedOutcome<int> outcome;
    auto seen = std::make_shared<Seen>();
    for (int i = 0; i < 3; ++i)
        startWaiter(awaitAndNote(outcome, seen));
    test_wait::drain();
    EXPECT_TRUE(seen->values.empty());

    outcome.complete(42);
    EXPECT_TRUE(seen->values.empty()) << "a waiter resumed inside complete()";
    WAIT_EQ(seen->values.size(), 3u, 5000);
    EXPECT_EQ(seen->values, (std::vector<int>{42, 42, 42}));

    // Settling twice changes nothing.
    outcome.complete(7);
    // The first settlement wins, whichever kind the second is: the value stays 42 and no error is
    // stored.
    outcome.fail(std::make_exception_ptr(std::runtime_error("late")));
    EXPECT_EQ(outcome.value(), std::optional<int>(42));
    EXPECT_FALSE(outcome.error());
}

TEST(SharedOutcome, LateWaiterAndRepeatedAwaitsSeeTheSameValueAtOnce)
{
    const auto outcome = SharedOutcome<int>::completed(5);
    auto seen = std::make_shared<Seen>();
    // Already settled: no suspension, the value is there within the call.
    startWaiter(awaitAndNote(outcome, seen, 3));
    EXPECT_EQ(seen->values, (std::vector<int>{5, 5, 5}));

    // A copy shares the state: waiting on one, settling through the other.
    SharedOutcome<int> original;
    const SharedOutcome<int> copy = original;
    auto second = std::make_shared<Seen>();
    startWaiter(awaitAndNote(copy, second, 2));
    // The first await is suspended and gets 9 from the event loop. The second then finds the
    // outcome settled and goes straight through, so one completion yields two entries.
    original.complete(9);
    WAIT_EQ(second->values.size(), 2u, 5000);
    EXPECT_EQ(second->values, (std::vector<int>{9, 9}));
}

TEST(SharedOutcome, AnErrorReachesEveryWaiterAndEveryLaterAwait)
{
    SharedOutcome<int> outcome;
    auto seen = std::make_shared<Seen>();
    startWaiter(awaitAndNote(outcome, seen));
    startWaiter(awaitAndNote(outcome, seen));
    outcome.fail(std::make_exception_ptr(std::runtime_error("broken")));
    WAIT_EQ(seen->errors.size(), 2u, 5000);
    // A waiter that comes after the failure gets the stored error without suspending, which is why
    // the third entry is checked without a wait.
    startWaiter(awaitAndNote(outcome, seen));
    EXPECT_EQ(seen->errors, (std::vector<QString>{"broken", "broken", "broken"}));
    EXPECT_TRUE(seen->values.empty());
    EXPECT_FALSE(outcome.value().has_value());
    EXPECT_TRUE(outcome.error());
}

TEST(SharedOutcome, TimedOutWaitLeavesTheWorkRunningAndTheNextWaitJoinsIt)
{
    SharedOutcome<void> gate;
    auto started = std::make_shared<int>(0);
    // The work starts inside run() and then hangs on the gate, so the 1 ms wait below has to give
    // up while the work goes on.
    const auto work = SharedOutcome<int>::run([&] { return gatedWork(gate, started, 11); });
    EXPECT_EQ(*started, 1);

    auto seen = std::make_shared<Seen>();
    startWaiter(waitAndNote(work, 1ms, seen));
    WAIT_EQ(seen->waits.size(), 1u, 5000);
    EXPECT_FALSE(seen->waits.at(0));
    EXPECT_FALSE(work.isSettled());

    // The retry waits again (without a limit, and with one that the work beats); nothing starts the work
    // anew.
    startWaiter(waitAndNote(work, -1ms, seen));
    startWaiter(waitAndNote(work, 10min, seen));
    // Shows that both retries are really suspended: the record still holds just the false of the
    // first wait until the gate opens.
    test_wait::drain();
    EXPECT_EQ(seen->waits.size(), 1u);
    gate.complete();
    WAIT_EQ(seen->waits.size(), 3u, 5000);
    EXPECT_TRUE(seen->waits.at(1));
    EXPECT_TRUE(seen->waits.at(2));
    EXPECT_EQ(work.value(), std::optional<int>(11));
    EXPECT_EQ(*started, 1);
    auto value = std::make_shared<Seen>();
    startWaiter(awaitAndNote(work, value));
    EXPECT_EQ(value->values, std::vector<int>{11});
}

TEST(SharedOutcome, WaitThatSettledIsNotResumedAgainByItsTimer)
{
    SharedOutcome<int> outcome;
    auto seen = std::make_shared<Seen>();
    startWaiter(waitAndNote(outcome, 30ms, seen));
    outcome.complete(1);
    WAIT_EQ(seen->waits.size(), 1u, 5000);
    EXPECT_TRUE(seen->waits.at(0));
    // The timer of that wait still fires; it must find nobody to resume. A second resumption of the finished
    // coroutine would crash or add a second entry.
    SharedOutcome<int> later;
    // This wait starts later and lasts longer than the 30 ms one. When it ends, the first timer's
    // time has passed too, and the record must hold exactly one true and one false.
    startWaiter(waitAndNote(later, 60ms, seen));
    WAIT_EQ(seen->waits.size(), 2u, 5000);
    EXPECT_FALSE(seen->waits.at(1));
    EXPECT_EQ(seen->waits.size(), 2u);
}

// A timed wait that gives up does so on a precise timer and never before its time: twenty waits whose ends
// fall on every phase of a coarse timer's rounding grid, each ended no earlier than asked.
TEST(SharedOutcome, TimedWaitGivesUpOnAPreciseTimerNeverEarly)
{
    const TimerAudit audit;
    const std::vector<std::chrono::milliseconds> limits = timeoutProbeIntervals();
    QElapsedTimer clock;
    clock.start();
    // None of these outcomes is ever settled, so a wait can end only by its time-out.
    std::vector<SharedOutcome<int>> outcomes(limits.size());
    auto startedNs = std::make_shared<std::vector<qint64>>(limits.size(), 0);
    auto endedNs = std::make_shared<std::vector<qint64>>(limits.size(), 0);
    // -1 means still waiting, 0 timed out and 1 settled. The loop below goes on until no -1 is
    // left.
    auto settled = std::make_shared<std::vector<int>>(limits.size(), -1);
    for (std::size_t i = 0; i < limits.size(); ++i) {
        // Everything is passed as a parameter and nothing is captured. Parameters are copied into
        // the coroutine frame, while captures would stay in this temporary lambda object, which is
        // gone by the time the wait resumes.
        startWaiter([](SharedOutcome<int> outcome, std::chrono::milliseconds limit,
                       const QElapsedTimer *clock, std::shared_ptr<std::vector<qint64>> started,
                       std::shared_ptr<std::vector<qint64>> ended, std::shared_ptr<std::vector<int>> result,
                       std::size_t at) -> QCoro::Task<void> {
            (*started)[at] = clock->nsecsElapsed();
            // The start is noted before the timer is armed and the end after the resumption. The
            // measured span can therefore only be too long, and one below the limit means an early
            // end.
            auto waiting = outcome.waitFor(limit);
            const bool done = co_await std::move(waiting);
            (*ended)[at] = clock->nsecsElapsed();
            (*result)[at] = done ? 1 : 0;
        }(outcomes[i], limits[i], &clock, startedNs, endedNs, settled, i));
    }
    WAIT_TRUE(std::find(settled->begin(), settled->end(), -1) == settled->end(), 10000);

    for (std::size_t i = 0; i < limits.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "limit " << limits[i].count() << " ms");
        EXPECT_EQ((*settled)[i], 0);
        // For a limit of 50 ms, a span of 49,200,000 ns would fail and report 800 us early.
        const qint64 waitedNs = (*endedNs)[i] - (*startedNs)[i];
        EXPECT_GE(waitedNs, std::chrono::nanoseconds(limits[i]).count())
            << "gave up " << (std::chrono::nanoseconds(limits[i]).count() - waitedNs) / 1000 << " us early";
        const auto fired = audit.firedWithInterval(limits[i]);
        // Without a recorded timer the loop below would check nothing and pass.
        ASSERT_FALSE(fired.empty());
        for (const TimerAudit::Fired &timer : fired)
            EXPECT_EQ(timer.type, Qt::PreciseTimer) << TimerAudit::typeName(timer.type);
    }
}

// The start-up's 15 s, as armed: a precise timer, and gone as soon as the outcome settles first.
TEST(SharedOutcome, SettlingFirstStopsTheTimeOutTimer)
{
    static constexpr auto kLimit = std::chrono::seconds(15);
    // Lists the active timers below the application object whose interval is exactly the limit.
    // The test relies on the wait's timer being a descendant of that object.
    const auto armed = [] {
        std::vector<QTimer *> timers;
        for (QTimer *timer : QCoreApplication::instance()->findChildren<QTimer *>()) {
            if (timer->isActive() && timer->intervalAsDuration() == kLimit)
                timers.push_back(timer);
        }
        return timers;
    };
    // Timers of the same length that were already running are left out, so what remains belongs to
    // this wait.
    const std::vector<QTimer *> before = armed();

    SharedOutcome<int> outcome;
    auto seen = std::make_shared<Seen>();
    startWaiter(waitAndNote(outcome, kLimit, seen));
    // A QPointer turns null when its timer is deleted, so the timer can be examined after the wait
    // without a dangling pointer.
    std::vector<QPointer<QTimer>> mine;
    for (QTimer *timer : armed()) {
        if (std::find(before.begin(), before.end(), timer) == before.end())
            mine.emplace_back(timer);
    }
    // Must stop the test on failure, as front() on an empty vector is undefined.
    ASSERT_EQ(mine.size(), 1u);
    EXPECT_EQ(mine.front()->timerType(), Qt::PreciseTimer);
    EXPECT_TRUE(mine.front()->isSingleShot());

    outcome.complete(4);
    WAIT_EQ(seen->waits.size(), 1u, 5000);
    EXPECT_TRUE(seen->waits.at(0));
    test_wait::drain();
    EXPECT_TRUE(!mine.front() || !mine.front()->isActive())
        << "the time-out of a settled wait is still armed";
    EXPECT_TRUE(mine.front().isNull()) << "the timer of a settled wait is kept";
}

TEST(SharedOutcome, StartAndRunCarryTheTaskResultOrItsError)
{
    struct Case {
        const char *name;
        std::function<QCoro::Task<int>()> action;
        std::optional<int> value;
        bool failed;
    };
    const Case cases[] = {
        {"value", []() -> QCoro::Task<int> { co_return 3; }, 3, false},
        {"throws inside the task",
         []() -> QCoro::Task<int> {
             // The co_return after the throw is not reached, but it makes the lambda a coroutine,
             // so the exception is kept in the task. The next case has no co_return: it is a plain
             // function whose exception leaves the call itself.
             throw std::runtime_error("inside");
             co_return 0;
         },
         std::nullopt, true},
        {"throws when called", []() -> QCoro::Task<int> { throw std::runtime_error("called"); }, std::nullopt,
         true},
    };
    for (const Case &c : cases) {
        // run() must turn both kinds of exception into the outcome's error and let neither escape
        // to the caller.
        const auto outcome = SharedOutcome<int>::run(c.action);
        WAIT_TRUE(outcome.isSettled(), 5000);
        EXPECT_EQ(outcome.value(), c.value) << c.name;
        EXPECT_EQ(static_cast<bool>(outcome.error()), c.failed) << c.name;
    }

    auto voidTask = []() -> QCoro::Task<void> { co_return; };
    // The task ends without suspending, so the outcome is settled on return, with no turn of the
    // event loop.
    const auto done = SharedOutcome<void>::start(voidTask());
    EXPECT_TRUE(done.isSettled());
    EXPECT_FALSE(done.error());
}

} // namespace shared_outcome_test
