// TAxisTableModel: the table under the oscilloscope's graph where the axes are edited, without a
// window system. Row 0 is the time axis (time per division and the time at the left edge in the
// chosen unit of the "Time" family, and that unit); each further row a channel (caption, colour,
// visibility, value per division, offset, unit). Entries go straight into the plot model; one
// that cannot be used is refused with the reason and the model keeps its value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scope/plot_model.h"
#include "values/table_source.h"

namespace tarvik::scope {

class TAxisTableModel final : public values::TTableSource {
public:
    enum Column { kName = 0, kColor, kVisible, kDivWidth, kOffset, kUnit, kColumns };
    // The colours offered, as 0x00BBGGRR; "Standard" (0) draws in the channel's standard colour.
    struct TPaletteEntry {
        std::string name;
        int32_t color;
    };
    static const std::vector<TPaletteEntry>& Palette();
    static constexpr const char* kCustomColor = "Custom";

    explicit TAxisTableModel(TPlotModel& model);

    TPlotModel& Plot() const noexcept { return model_; }
    // The row of a channel (row 0 is the time axis); the channel of a row (-1 for the time axis).
    static int RowOf(int channel) { return channel + 1; }
    static int ChannelOf(int row) { return row - 1; }

    // The time units offered (seconds when none are given).
    void SetTimeUnits(std::vector<TPlotTimeUnit> units);
    const std::vector<TPlotTimeUnit>& TimeUnits() const noexcept { return units_; }
    // Channel captions; a channel without one is "Channel <n>".
    void SetCaptions(std::vector<std::string> captions);

    // A channel's colour offers the palette, and its own colour as "Custom" when the palette
    // lacks it (one a file brought).
    std::vector<TPaletteEntry> ColorChoices(int channel) const;

    int RowCount() const override { return model_.ChannelCount() + 1; }
    int ColumnCount() const override { return kColumns; }
    std::string Header(int column) const override;
    std::string CellText(int row, int column) const override;
    std::string SetCellText(int row, int column, const std::string& text) override;
    values::TCellEditor CellEditor(int row, int column) const override;
    std::vector<std::string> CellChoices(int row, int column) const override;
    std::optional<bool> CellChecked(int row, int column) const override;

private:
    TPlotModel& model_;
    std::vector<TPlotTimeUnit> units_{{"s", 1.0}};
    std::vector<std::string> captions_;
};

}  // namespace tarvik::scope
