// TPlotListModel: the oscilloscope's list tab without a window system: one row per sample, the
// time and each recorded channel's value, the numbers as the comma-separated export writes them.
#pragma once

#include <string>
#include <vector>

#include "scope/plot_model.h"

namespace tarvik::scope {

class TPlotListModel {
public:
    explicit TPlotListModel(const TPlotModel& plot) : plot_(plot) {}

    // The channels with a trace, in channel order; call after the traces change.
    void Refresh();
    // As many rows as the longest trace has values.
    int RowCount() const noexcept { return rows_; }
    // The time column, then one column per channel with a trace.
    int ColumnCount() const noexcept { return 1 + static_cast<int>(columns_.size()); }
    // "Time(s)", then each channel's caption followed by "(unit)" when it has a unit.
    std::string Header(int column) const;
    // The time of the row's sample (from the first channel with a trace) and each channel's
    // value; empty past a channel's last value.
    std::string Cell(int row, int column) const;
    // The channel shown in a value column (from 1).
    int ChannelOfColumn(int column) const { return columns_.at(static_cast<size_t>(column - 1)); }

private:
    const TPlotModel& plot_;
    std::vector<int> columns_;
    int rows_ = 0;
};

}  // namespace tarvik::scope
