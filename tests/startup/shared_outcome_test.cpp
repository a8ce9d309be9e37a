#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/utils/shared_outcome.h"
#include "tests/support/foundations_task_runner.h"
#include "tests/support/wait_until.h"

namespace shared_outcome_test {

using namespace std::chrono_literals;

namespace {

struct Seen {
    std::vector<int> values;
    std::vector<QString> errors;
    std::vector<bool> waits;
};

// One waiter: awaits the outcome `times` times and notes each value or error.
QCoro::Task<void> awaitAndNote(SharedOutcome<int> outcome, std::shared_ptr<Seen> seen, int times = 1)
{
    for (int i = 0; i < times; ++i) {
        try {
            const int value = co_await outcome;
            seen->values.push_back(value);
        } catch (const std::runtime_error &error) {
            seen->errors.push_back(QString::fromLatin1(error.what()));
        }
    }
}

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
    ++*started;
    co_await gate;
    co_return result;
}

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
    startWaiter(waitAndNote(later, 60ms, seen));
    WAIT_EQ(seen->waits.size(), 2u, 5000);
    EXPECT_FALSE(seen->waits.at(1));
    EXPECT_EQ(seen->waits.size(), 2u);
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
             throw std::runtime_error("inside");
             co_return 0;
         },
         std::nullopt, true},
        {"throws when called", []() -> QCoro::Task<int> { throw std::runtime_error("called"); }, std::nullopt,
         true},
    };
    for (const Case &c : cases) {
        const auto outcome = SharedOutcome<int>::run(c.action);
        WAIT_TRUE(outcome.isSettled(), 5000);
        EXPECT_EQ(outcome.value(), c.value) << c.name;
        EXPECT_EQ(static_cast<bool>(outcome.error()), c.failed) << c.name;
    }

    auto voidTask = []() -> QCoro::Task<void> { co_return; };
    const auto done = SharedOutcome<void>::start(voidTask());
    EXPECT_TRUE(done.isSettled());
    EXPECT_FALSE(done.error());
}

} // namespace shared_outcome_test
