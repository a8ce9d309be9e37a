// The answer waits of the media client's rooms: a waiter is resumed once from the event loop, and never after
// its room abandoned it, also when its answer came before the room went and its wake is still queued (a
// leave answers every publish under way, then the room is deleted).
#ifndef TELVI_NO_MEDIA_FFI
#include <gtest/gtest.h>

#include <chrono>
#include <coroutine>
#include <exception>

#include "plugins/media_ffi/ffi_answer_wait.h"
#include "tests/support/wait_until.h"

namespace ffi_answer_wait_test {

namespace {

// A coroutine that awaits one wait and notes whether it went on; the test destroys it when done.
struct Probe {
    struct promise_type {
        Probe get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

Probe awaitAnswer(FfiAnswerWait &wait, bool &resumed)
{
    co_await wait.until(std::chrono::minutes(1));
    resumed = true;
}

} // namespace

TEST(FfiAnswerWaitTest, AnAbandonedWaiterIsNeverResumedEvenWithItsAnswerOnTheWay)
{
    struct Case {
        const char *what;
        bool settleFirst;
        bool abandon;
        bool resumed;
    };
    const Case cases[] = {
        {"answered", true, false, true},
        {"answered, then its room went before the wake ran", true, true, false},
        {"its room went, then an answer came", false, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QSet<FfiAnswerWait *> waits;
        bool resumed = false;
        {
            FfiAnswerWait wait(&waits);
            EXPECT_TRUE(waits.contains(&wait));
            Probe probe = awaitAnswer(wait, resumed);
            if (c.settleFirst) {
                wait.settle(QString());
                EXPECT_FALSE(resumed) << "never inside the settling call";
            }
            if (c.abandon) {
                FfiAnswerWait::abandonAll(waits);
                EXPECT_TRUE(waits.isEmpty());
            }
            if (!c.settleFirst)
                wait.settle(QString());
            if (c.resumed)
                EXPECT_TRUE(test_wait::until([&] { return resumed; }));
            test_wait::drain();
            EXPECT_EQ(resumed, c.resumed);
            probe.handle.destroy();
        }
        EXPECT_TRUE(waits.isEmpty()) << "a wait leaves its room's set when it goes";
    }
}

} // namespace ffi_answer_wait_test

#endif
