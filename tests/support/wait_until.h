#pragma once

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QMetaObject>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <chrono>
#include <functional>

// The one way tests wait: run the event loop until a condition holds or a bound passes. The loop sleeps
// until the next event (a reply, a timer, a queued call) instead of polling; a slow safety tick catches
// conditions that change without an event reaching this thread (a file another process writes).
// The bound only limits a failing test; a passing test returns as soon as its condition holds.
namespace test_wait {

inline constexpr int kDefaultBoundMs = 10000;
// A program a test starts (the devservice, a client driver): loading its libraries and opening its files
// takes seconds on a machine busy with builds and other tests. The bound only ends a run that never starts.
inline constexpr int kProcessStartBoundMs = 60000;
// Work whose time grows with the input and the machine's load (a megabyte of nested JSON read under the
// sanitizers while other test programs run): seconds on a busy machine, so the bound is as wide as a start's.
inline constexpr int kHeavyWorkBoundMs = 60000;
inline constexpr int kSafetyTickMs = 50;

inline bool until(const std::function<bool()> &condition, int boundMs = kDefaultBoundMs)
{
    if (condition())
        return true;
    QDeadlineTimer deadline(boundMs);
    QTimer tick;
    tick.setInterval(kSafetyTickMs);
    tick.start();
    while (!condition()) {
        if (deadline.hasExpired())
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

// Waits until `sender` emits `signal` (counting emissions from now on) `times` times.
template <typename Sender, typename Signal>
bool forSignal(const Sender *sender, Signal signal, int times = 1, int boundMs = kDefaultBoundMs)
{
    QSignalSpy spy(sender, signal);
    return until([&] { return spy.count() >= times; }, boundMs);
}

// Waits until an existing spy has counted `count` emissions in all.
inline bool forSpy(const QSignalSpy &spy, int count = 1, int boundMs = kDefaultBoundMs)
{
    return until([&] { return spy.count() >= count; }, boundMs);
}

// Waits until the window of `widget` is shown on screen (exposed), without QTest's 10 ms polling.
inline bool forExposed(QWidget *widget, int boundMs = kDefaultBoundMs)
{
    return until([widget] { return widget->windowHandle() && widget->windowHandle()->isExposed(); }, boundMs);
}

// Lets already queued work run (for checks that something did NOT happen): processes what is pending,
// including what that work queues in turn, without sleeping.
inline void drain(int turns = 20)
{
    for (int i = 0; i < turns; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace test_wait

inline bool waitUntil(const std::function<bool()> &condition, int timeoutMs = test_wait::kDefaultBoundMs)
{
    return test_wait::until(condition, timeoutMs);
}

inline void drainEvents(int turns = 20)
{
    test_wait::drain(turns);
}

// Bounded waits that fail the gtest test (Qt's QTRY macros only report to a QTest run and would let a gtest
// test pass silently).
#define WAIT_TRUE(cond, ms)                                                                                  \
    ASSERT_TRUE(test_wait::until([&]() { return bool(cond); }, ms)) << "waited for: " #cond
#define WAIT_EQ(actual, expected, ms)                                                                        \
    do {                                                                                                     \
        (void)test_wait::until([&]() { return (actual) == (expected); }, ms);                                \
        ASSERT_EQ(actual, expected) << "waited for: " #actual " == " #expected;                              \
    } while (false)
