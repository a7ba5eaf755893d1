// OsciChannelTable: the table under the oscilloscope's graph where the axes are edited: a row for
// the time axis (time per division, the time at the left edge, its unit of the "Time" family) and
// one per channel (colour, visibility, value per division, offset, unit). Edits go straight into
// the plot model; a number that cannot be used is refused and the cell shows the model's value.
#pragma once

#include <QTableWidget>
#include <vector>

#include "scope/plot_model.h"

class QComboBox;

namespace tarvik::gui {

class OsciChannelTable final : public QTableWidget {
    Q_OBJECT
public:
    enum Column { kName = 0, kColor, kVisible, kDivWidth, kOffset, kUnit, kColumns };
    // The colours offered, as 0x00BBGGRR; "Standard" (0) draws in the channel's standard colour.
    struct PaletteEntry {
        const char* name;
        int32_t color;
    };
    static const std::vector<PaletteEntry>& Palette();

    explicit OsciChannelTable(scope::TPlotModel& model, QWidget* parent = nullptr);

    // The time units offered (at least seconds).
    void SetTimeUnits(std::vector<scope::TPlotTimeUnit> units);
    // Channel captions shown in the first column.
    void SetCaptions(std::vector<std::string> captions);
    // Every cell from the model.
    void Refresh();
    // The row of a channel (row 0 is the time axis).
    static int RowOf(int channel) { return channel + 1; }
    QComboBox* ColorBox(int channel) const;
    QComboBox* TimeUnitBox() const noexcept { return time_unit_; }

Q_SIGNALS:
    // The user changed an axis.
    void Edited();

private:
    void CellEdited(int row, int column);
    void SetText(int row, int column, const QString& text, bool editable);

    scope::TPlotModel& model_;
    std::vector<scope::TPlotTimeUnit> units_;
    std::vector<std::string> captions_;
    QComboBox* time_unit_;
    bool refreshing_ = false;
};

}  // namespace tarvik::gui
