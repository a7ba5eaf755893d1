// TDataArray: a two-dimensional array of 32-bit signed integers stored row by row, the recorded
// samples of a channel. Storage grows and shrinks in steps of 1024 bytes, so recording sample by
// sample does not reallocate every time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tarvik::scope {

class TDataArray {
public:
    static constexpr size_t kCapacityStep = 1024;  // bytes
    // Largest number of cells: a recording holds at most 65535 samples per channel; this bound
    // keeps rows x columns x 4 far from overflow whatever a file asks for.
    static constexpr int64_t kMaxCells = int64_t{1} << 26;

    TDataArray();
    TDataArray(const TDataArray& other);
    TDataArray& operator=(const TDataArray& other);
    TDataArray(TDataArray&&) noexcept = default;
    TDataArray& operator=(TDataArray&&) noexcept = default;

    int RowCount() const noexcept { return rows_; }
    int ColumnCount() const noexcept { return columns_; }
    // Bytes allocated: (rows x columns x 4 div 1024 + 1) x 1024 after every resize.
    size_t CapacityBytes() const noexcept { return capacity_; }

    // Growing appends zero cells at the end, shrinking deletes the last rows or columns. A
    // negative count or more than kMaxCells cells raises and leaves the array unchanged.
    void SetRowCount(int rows);
    void SetColumnCount(int columns);
    // A new row or column of zeros before index (0 to the count); raises for another index.
    void InsertRow(int index);
    void InsertColumn(int index);
    // Removes the row or column at index (0 to count - 1); raises for another index.
    void DeleteRow(int index);
    void DeleteColumn(int index);

    // Raise for a cell outside the array.
    int32_t Cell(int row, int column) const;
    void SetCell(int row, int column, int32_t value);
    // Row r as contiguous cells, unchecked: for loops over a whole row.
    const int32_t* RowData(int row) const noexcept { return cells_.get() + static_cast<size_t>(row) * columns_; }
    int32_t* RowData(int row) noexcept { return cells_.get() + static_cast<size_t>(row) * columns_; }

private:
    // Rebuilds the array as rows x columns; new cell (r, c) takes old cell (src_row(r),
    // src_col(c)), or 0 where either is -1.
    template <typename RowMap, typename ColumnMap>
    void Relayout(int rows, int columns, RowMap src_row, ColumnMap src_col);
    static size_t CapacityFor(int rows, int columns) noexcept;
    void CheckShape(const char* what, int64_t rows, int64_t columns) const;
    void CheckIndex(const char* what, int index, int count) const;

    int rows_ = 0;
    int columns_ = 0;
    size_t capacity_ = 0;
    std::unique_ptr<int32_t[]> cells_;
};

}  // namespace tarvik::scope
