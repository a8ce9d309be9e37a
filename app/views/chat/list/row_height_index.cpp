/*
 * Keeps the row heights and a tree of their partial sums in step, so a row leads to its depth and
 * a depth back to its row. One changed height is patched into the tree, while a change in the
 * number of rows rebuilds it. Apart from top(), which clamps, the methods taking a row or a range
 * index with it directly, so callers must pass a valid one.
 */
#include "app/views/chat/list/row_height_index.h"

#include <algorithm>
#include <bit>

int RowHeightIndex::setMeasured(int row, int height)
{
    const std::size_t at = std::size_t(row);
    m_measured[at] = 1;
    const int grew = height - m_heights[at];
    if (grew != 0) {
        m_heights[at] = height;
        add(row, grew);
    }
    return grew;
}

void RowHeightIndex::forgetMeasurements()
{
    // Only the flags are cleared: heights, tree and total stay, so no row changes its depth here.
    std::fill(m_measured.begin(), m_measured.end(), std::uint8_t(0));
}

std::int64_t RowHeightIndex::top(int row) const
{
    std::int64_t sum = 0;
    // Dropping the lowest set bit walks the prefix: top(6) adds node 6 (rows 4 and 5) and node 4
    // (rows 0 to 3).
    for (int i = std::clamp(row, 0, count()); i > 0; i -= i & -i)
        sum += m_tree[std::size_t(i)];
    return sum;
}

int RowHeightIndex::rowAt(std::int64_t y) const
{
    const int n = count();
    if (n == 0)
        return -1;
    if (y < 0)
        return 0;
    // The largest prefix whose sum stays <= y is the number of rows entirely above y.
    int position = 0;
    std::int64_t remaining = y;
    for (int step = int(std::bit_floor(unsigned(n))); step > 0; step >>= 1) {
        const int next = position + step;
        if (next <= n && m_tree[std::size_t(next)] <= remaining) {
            position = next;
            remaining -= m_tree[std::size_t(next)];
        }
    }
    // With heights 10, 20, 30, depth 10 gives row 1, as a row starts at its own top; depth 60 or
    // more gives 3, cut to row 2.
    return std::min(position, n - 1);
}

void RowHeightIndex::reset(int count, int estimate)
{
    m_heights.assign(std::size_t(std::max(0, count)), estimate);
    m_measured.assign(m_heights.size(), 0);
    rebuild();
}

void RowHeightIndex::insert(int first, int count, int estimate)
{
    m_heights.insert(m_heights.begin() + first, std::size_t(count), estimate);
    m_measured.insert(m_measured.begin() + first, std::size_t(count), std::uint8_t(0));
    rebuild();
}

void RowHeightIndex::remove(int first, int count)
{
    m_heights.erase(m_heights.begin() + first, m_heights.begin() + first + count);
    m_measured.erase(m_measured.begin() + first, m_measured.begin() + first + count);
    rebuild();
}

void RowHeightIndex::rebuild()
{
    const std::size_t n = m_heights.size();
    m_tree.assign(n + 1, 0);
    m_total = 0;
    // Linear construction: each node passes its sum on to its parent.
    for (std::size_t i = 1; i <= n; ++i) {
        m_tree[i] += m_heights[i - 1];
        m_total += m_heights[i - 1];
        const std::size_t parent = i + (i & (~i + 1));
        if (parent <= n)
            m_tree[parent] += m_tree[i];
    }
}

void RowHeightIndex::add(int row, std::int64_t delta)
{
    m_total += delta;
    const int n = count();
    for (int i = row + 1; i <= n; i += i & -i)
        m_tree[std::size_t(i)] += delta;
}
