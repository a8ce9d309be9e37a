#pragma once

#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/router/page_result.h"

// Bounded waits that fail the gtest test (Qt's QTRY macros only report to a QTest run and
// would let a gtest test pass silently).
#define WAIT_TRUE(cond, ms) \
    ASSERT_TRUE(QTest::qWaitFor([&]() { return bool(cond); }, ms)) << "waited for: " #cond
#define WAIT_EQ(actual, expected, ms)                                               \
    do {                                                                            \
        (void)QTest::qWaitFor([&]() { return (actual) == (expected); }, ms);        \
        ASSERT_EQ(actual, expected) << "waited for: " #actual " == " #expected;    \
    } while (false)

// Watches an awaitable page result from a test without blocking: the captured outcome fills
// in once the awaiting coroutine resumes.
namespace approot_test {

struct Outcome
{
    bool done = false;
    std::optional<QVariant> value;
};

inline QCoro::Task<void> captureInto(QCoro::Task<std::optional<QVariant>> task, std::shared_ptr<Outcome> out)
{
    out->value = co_await std::move(task);
    out->done = true;
}

inline QCoro::Task<void> captureResult(PageResult result, std::shared_ptr<Outcome> out)
{
    out->value = co_await result;
    out->done = true;
}

inline std::shared_ptr<Outcome> watch(QCoro::Task<std::optional<QVariant>> task)
{
    auto out = std::make_shared<Outcome>();
    captureInto(std::move(task), out); // eager; the frame frees itself when done
    return out;
}

inline std::shared_ptr<Outcome> watch(PageResult result)
{
    auto out = std::make_shared<Outcome>();
    captureResult(result, out);
    return out;
}

} // namespace approot_test
