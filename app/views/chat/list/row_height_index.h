#pragma once

#include <cstdint>
#include <vector>

// The heights of a long list's rows at one width, with the top of any row and the row at any depth in
// O(log n), so a view over 100,000 rows measures only the rows it shows. A row not measured yet holds an
// estimate; measuring it corrects it in place. Inserting or removing rows rebuilds the sums (O(n), cheap
// next to anything that touches that many rows).
class RowHeightIndex {
public:
    int count() const { return int(m_heights.size()); }
    std::int64_t total() const { return m_total; }

    int height(int row) const { return m_heights[std::size_t(row)]; }
    bool isMeasured(int row) const { return m_measured[std::size_t(row)] != 0; }
    // Sets a measured height; answers by how much the row grew.
    int setMeasured(int row, int height);
    // Every row becomes an estimate again (its last height kept as the estimate): the width or what rows
    // depend on changed.
    void forgetMeasurements();
    void forget(int row) { m_measured[std::size_t(row)] = 0; }

    // The depth of the top of `row` (count() gives the total).
    std::int64_t top(int row) const;
    // The row covering depth `y` (clamped to the rows; -1 when there are none).
    int rowAt(std::int64_t y) const;

    void reset(int count, int estimate);
    void insert(int first, int count, int estimate);
    void remove(int first, int count);

private:
    void rebuild();
    void add(int row, std::int64_t delta);

    std::vector<int> m_heights;
    std::vector<std::uint8_t> m_measured;
    // Fenwick tree over m_heights, 1-based.
    std::vector<std::int64_t> m_tree;
    std::int64_t m_total = 0;
};
