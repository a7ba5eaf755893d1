// The oscilloscope's list tab: rows of time and values.
#include "scope/plot_model_list.h"

#include <algorithm>
#include <limits>

#include "script/objects/number_text.h"

namespace tarvik::scope {

// Rebuilds the column list from the model's current traces. The row count is the longest trace's
// length, capped at the largest int. For example, traces of 100 and 250 values give 250 rows; the
// shorter column is empty from row 100 on.
void TPlotListModel::Refresh() {
    columns_.clear();
    size_t rows = 0;
    for (int c = 0; c < plot_.ChannelCount(); ++c) {
        if (const TPlotTrace* trace = plot_.Trace(c)) {
            columns_.push_back(c);
            rows = std::max(rows, trace->values.size());
        }
    }
    rows_ = static_cast<int>(std::min<size_t>(rows, std::numeric_limits<int>::max()));
}

std::string TPlotListModel::Header(int column) const {
    if (column == 0) return "Time(s)";
    // ChannelOfColumn uses at(), so a column past the list built by the last Refresh throws
    // std::out_of_range.
    const TPlotTrace& trace = *plot_.Trace(ChannelOfColumn(column));
    return trace.unit.empty() ? trace.caption : trace.caption + "(" + trace.unit + ")";
}

std::string TPlotListModel::Cell(int row, int column) const {
    if (row < 0 || row >= rows_ || columns_.empty()) return {};
    if (column == 0) {
        const TPlotTrace& first = *plot_.Trace(columns_.front());
        // Every row's time comes from the first listed trace alone. With firstTime 0.5 and
        // sampleTime 0.01, row 3 shows 0.53.
        return script::FormatGeneral(first.firstTime + row * first.sampleTime);
    }
    const TPlotTrace& trace = *plot_.Trace(ChannelOfColumn(column));
    // Rows past this trace's own length stay blank.
    if (static_cast<size_t>(row) >= trace.values.size()) return {};
    return script::FormatGeneral(trace.values[static_cast<size_t>(row)]);
}

}  // namespace tarvik::scope
