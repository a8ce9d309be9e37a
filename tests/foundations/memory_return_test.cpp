// Handing freed memory back: trims asked for within one turn of the event loop cost one.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/utils/memory_return.h"
#include "tests/support/wait_until.h"

namespace memory_return_test {

TEST(MemoryReturnTest, RequestsWithinOneTurnCostOneTrimAndNoneWhileTurnedOff)
{
#if !defined(__GLIBC__)
    GTEST_SKIP() << "only glibc's allocator is asked";
#endif
    // The count keeps running across the whole process, so only its difference from this starting
    // value says anything.
    const int before = memory_return::trimCount();
    memory_return::soon();
    memory_return::soon();
    memory_return::soon();
    EXPECT_EQ(memory_return::trimCount(), before) << "nothing before the event loop turns";
    ASSERT_TRUE(test_wait::until([&] { return memory_return::trimCount() > before; }));
    // The wait above ends at the first increase; one more round gives a surplus trim its chance to
    // run before the comparison.
    QCoreApplication::processEvents();
    EXPECT_EQ(memory_return::trimCount(), before + 1);

    memory_return::setEnabled(false);
    memory_return::soon();
    memory_return::now();
    QCoreApplication::processEvents();
    // Turned on again before the check, since the switch outlives this test.
    memory_return::setEnabled(true);
    EXPECT_EQ(memory_return::trimCount(), before + 1);
}

} // namespace memory_return_test
