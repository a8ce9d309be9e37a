/*
 * Checks that registered reset functions run in registration order, that one which throws does not
 * stop the rest, and that resetAll then returns false. The resets record their runs in file-level
 * globals, which the test clears first.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "engine/process_state.h"

namespace process_state_test {

namespace {

int g_counter = 0;
// Only this test makes the registered reset fail: the harness runs the same resets before every test.
bool g_failReset = false;
std::vector<int> g_order;

} // namespace

TEST(ProcessState, ResetAllRunsEveryRegistrationInOrderAndSurvivesAThrowingOne)
{
    const int before = process_state::registeredCount();
    // Static, so repeating the test in one process does not register the resets again. That is
    // also why the count below is only required not to shrink.
    static const bool first = process_state::registerReset("test.first", [] {
        g_order.push_back(1);
        ++g_counter;
    });
    static const bool failing = process_state::registerReset("test.failing", [] {
        if (g_failReset)
            throw std::runtime_error("boom");
    });
    static const bool last = process_state::registerReset("test.last", [] { g_order.push_back(3); });
    ASSERT_TRUE(first && failing && last);
    EXPECT_GE(process_state::registeredCount(), before);

    g_order.clear();
    g_counter = 0;
    g_failReset = true;
    const bool ok = process_state::resetAll();
    g_failReset = false;
    EXPECT_FALSE(ok) << "a throwing reset is reported";
    EXPECT_EQ(g_counter, 1);
    EXPECT_EQ(g_order, (std::vector<int>{1, 3})) << "resets after a failing one still run, in order";
}

} // namespace process_state_test
