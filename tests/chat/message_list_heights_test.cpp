// The row heights behind the message list: tops and the row at a depth agree with plain sums through any
// mix of measuring, inserting and removing.
#include <gtest/gtest.h>

#include <numeric>
#include <random>
#include <vector>

#include "app/views/chat/list/row_height_index.h"

namespace message_list_heights_test {

namespace {

// Recomputes every top as a running sum and holds the index against it. Heights 50 and 64 give
// tops 0 and 50, a total of 114, row 0 at depth 49 and row 1 at depths 50 and 113.
void expectMatches(const RowHeightIndex &index, const std::vector<int> &heights)
{
    ASSERT_EQ(index.count(), int(heights.size()));
    std::int64_t top = 0;
    for (int row = 0; row < int(heights.size()); ++row) {
        ASSERT_EQ(index.height(row), heights[std::size_t(row)]);
        ASSERT_EQ(index.top(row), top) << "row " << row;
        // The first and last pixel of the row, and the one just before it, find the right rows.
        ASSERT_EQ(index.rowAt(top), row);
        ASSERT_EQ(index.rowAt(top + heights[std::size_t(row)] - 1), row);
        if (row > 0) {
            ASSERT_EQ(index.rowAt(top - 1), row - 1);
        }
        top += heights[std::size_t(row)];
    }
    EXPECT_EQ(index.total(), top);
    EXPECT_EQ(index.top(index.count()), top);
    if (!heights.empty()) {
        // Depths outside the content go to the nearest row; only an empty index has none and
        // answers -1.
        EXPECT_EQ(index.rowAt(-5), 0);
        EXPECT_EQ(index.rowAt(top + 100), index.count() - 1);
    }
}

} // namespace

TEST(MessageListHeightsTest, AgreesWithPlainSumsThroughMeasuresInsertsAndRemovals)
{
    // The fixed seed repeats the same sequence, so a failing step can be reached again.
    std::mt19937 random(7);
    RowHeightIndex index;
    std::vector<int> heights;
    EXPECT_EQ(index.rowAt(10), -1);
    index.reset(37, 50);
    heights.assign(37, 50);
    expectMatches(index, heights);
    for (int step = 0; step < 300; ++step) {
        const int kind = int(random() % 4);
        const int count = int(heights.size());
        if (kind == 0 && count > 0) {
            const int row = int(random() % unsigned(count));
            // From 1 to 200, never 0: a row without height has no pixel at which rowAt could find
            // it.
            const int height = 1 + int(random() % 200);
            // Returns the signed change: measuring a row of 50 as 30 gives -20.
            const int grew = index.setMeasured(row, height);
            EXPECT_EQ(grew, height - heights[std::size_t(row)]);
            heights[std::size_t(row)] = height;
            EXPECT_TRUE(index.isMeasured(row));
        } else if (kind == 1) {
            // One more than the last row is allowed, which appends, and keeps the modulo valid
            // when no rows are left.
            const int first = int(random() % unsigned(count + 1));
            const int n = 1 + int(random() % 20);
            index.insert(first, n, 64);
            heights.insert(heights.begin() + first, std::size_t(n), 64);
            EXPECT_FALSE(index.isMeasured(first));
        } else if (kind == 2 && count > 0) {
            const int first = int(random() % unsigned(count));
            // Stays within the rows: with 10 rows and first 8, n is 1 or 2.
            const int n = 1 + int(random() % unsigned(std::min(5, count - first)));
            index.remove(first, n);
            heights.erase(heights.begin() + first, heights.begin() + first + n);
        } else {
            // Also reached when measuring or removing was drawn with no rows left. Only the
            // measured marks go; the heights stay, so the plain vector is untouched.
            index.forgetMeasurements();
            for (int row = 0; row < index.count(); ++row)
                EXPECT_FALSE(index.isMeasured(row));
        }
        SCOPED_TRACE(step);
        expectMatches(index, heights);
    }
}

} // namespace message_list_heights_test
