// TDataArray: row-major cells, reshaped into storage sized in 1024-byte steps.
#include "scope/data_array.h"

#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::scope {

// An empty array still owns one step of storage: CapacityFor(0, 0) gives (0 div 1024 + 1) x 1024 =
// 1024 bytes, 256 zeroed cells.
TDataArray::TDataArray() : capacity_(CapacityFor(0, 0)), cells_(new int32_t[capacity_ / 4]()) {}

// The copy gets the same capacity, but only the rows x columns cells in use are copied; the rest
// of the new storage stays zero.
TDataArray::TDataArray(const TDataArray& other)
    : rows_(other.rows_), columns_(other.columns_), capacity_(other.capacity_), cells_(new int32_t[capacity_ / 4]()) {
    std::copy_n(other.cells_.get(), static_cast<size_t>(rows_) * columns_, cells_.get());
}

TDataArray& TDataArray::operator=(const TDataArray& other) {
    if (this != &other) {
        // The copy is built first, so an allocation failure raises before this array is touched;
        // the move then takes the new storage.
        TDataArray copy(other);
        *this = std::move(copy);
    }
    return *this;
}

size_t TDataArray::CapacityFor(int rows, int columns) noexcept {
    const size_t bytes = static_cast<size_t>(rows) * static_cast<size_t>(columns) * 4;
    // One step is always added, even when the bytes divide exactly: 100 cells (400 bytes) need
    // 1024, while 256 cells (1024 bytes) need 2048.
    return (bytes / kCapacityStep + 1) * kCapacityStep;
}

void TDataArray::CheckShape(const char* what, int64_t rows, int64_t columns) const {
    // Each count is checked against INT32_MAX before the product is formed, so the 64-bit product
    // cannot overflow.
    if (rows < 0 || columns < 0 || rows > INT32_MAX || columns > INT32_MAX || rows * columns > kMaxCells)
        throw Exception(Format("TDataArray.%s: size %d x %d out of range", what, rows, columns));
}

void TDataArray::CheckIndex(const char* what, int index, int count) const {
    // The count is an exclusive bound; inserts pass the count plus one so that appending at the
    // end is allowed.
    if (index < 0 || index >= count)
        throw Exception(Format("TDataArray.%s: index (%d) out of bounds (%d)", what, index, count));
}

template <typename RowMap, typename ColumnMap>
void TDataArray::Relayout(int rows, int columns, RowMap src_row, ColumnMap src_col) {
    const size_t capacity = CapacityFor(rows, columns);
    // The new storage is filled before any field changes, so RowData(sr) still reads with the old
    // column count. Cells whose source is -1 keep the zero from value-initialisation.
    std::unique_ptr<int32_t[]> cells(new int32_t[capacity / 4]());
    for (int r = 0; r < rows; ++r) {
        const int sr = src_row(r);
        if (sr < 0) continue;
        const int32_t* from = RowData(sr);
        int32_t* to = cells.get() + static_cast<size_t>(r) * columns;
        for (int c = 0; c < columns; ++c) {
            const int sc = src_col(c);
            if (sc >= 0) to[c] = from[sc];
        }
    }
    rows_ = rows;
    columns_ = columns;
    capacity_ = capacity;
    cells_ = std::move(cells);
}

void TDataArray::SetRowCount(int rows) {
    CheckShape("SetRowCount", rows, columns_);
    if (rows == rows_) return;
    const size_t capacity = CapacityFor(rows, columns_);
    if (capacity == capacity_) {
        // Same storage: rows are contiguous, so only the cells appended need clearing.
        if (rows > rows_)
            std::fill(RowData(rows_), RowData(rows_) + static_cast<size_t>(rows - rows_) * columns_, 0);
        // Shrinking only lowers the count, and the cells past it keep their old values. That is
        // why growing within the same storage clears the appended cells.
        rows_ = rows;
        return;
    }
    const int old_rows = rows_;
    Relayout(rows, columns_, [old_rows](int r) { return r < old_rows ? r : -1; }, [](int c) { return c; });
}

void TDataArray::SetColumnCount(int columns) {
    CheckShape("SetColumnCount", rows_, columns);
    if (columns == columns_) return;
    const int old_columns = columns_;
    // A column change always rebuilds, because the row stride changes: in a 2 x 3 array, cell (1,
    // 0) moves from offset 3 to offset 4 when a column is added.
    Relayout(rows_, columns, [](int r) { return r; }, [old_columns](int c) { return c < old_columns ? c : -1; });
}

void TDataArray::InsertRow(int index) {
    CheckIndex("InsertRow", index, rows_ + 1);
    CheckShape("InsertRow", int64_t{rows_} + 1, columns_);
    // Inserting at 1 into 3 rows gives new rows 0, 1, 2, 3 taken from old rows 0, none (zeros), 1
    // and 2.
    Relayout(rows_ + 1, columns_, [index](int r) { return r < index ? r : (r == index ? -1 : r - 1); },
             [](int c) { return c; });
}

void TDataArray::InsertColumn(int index) {
    CheckIndex("InsertColumn", index, columns_ + 1);
    CheckShape("InsertColumn", rows_, int64_t{columns_} + 1);
    Relayout(rows_, columns_ + 1, [](int r) { return r; },
             [index](int c) { return c < index ? c : (c == index ? -1 : c - 1); });
}

void TDataArray::DeleteRow(int index) {
    CheckIndex("DeleteRow", index, rows_);
    // Rows from index onward take their source from one row further on. Only the index is checked,
    // since shrinking cannot exceed kMaxCells.
    Relayout(rows_ - 1, columns_, [index](int r) { return r < index ? r : r + 1; }, [](int c) { return c; });
}

void TDataArray::DeleteColumn(int index) {
    CheckIndex("DeleteColumn", index, columns_);
    Relayout(rows_, columns_ - 1, [](int r) { return r; }, [index](int c) { return c < index ? c : c + 1; });
}

int32_t TDataArray::Cell(int row, int column) const {
    CheckIndex("Cell", row, rows_);
    CheckIndex("Cell", column, columns_);
    return RowData(row)[column];
}

void TDataArray::SetCell(int row, int column, int32_t value) {
    CheckIndex("SetCell", row, rows_);
    CheckIndex("SetCell", column, columns_);
    RowData(row)[column] = value;
}

}  // namespace tarvik::scope
