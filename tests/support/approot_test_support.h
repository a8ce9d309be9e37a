#pragma once

#include <QTest>
#include <QVariant>

#include <gtest/gtest.h>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

#include "app/router/page_result.h"
#include "tests/support/wait_until.h"

// Watches an awaitable page result from a test without blocking: the captured outcome fills
// in once the awaiting coroutine resumes.
namespace approot_test {

struct Outcome {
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
