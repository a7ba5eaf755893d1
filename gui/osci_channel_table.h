// OsciChannelTable: the table under the oscilloscope's graph where the axes are edited, a view
// of the GUI-free TAxisTableModel (scope/axis_table_model.h) through the one table adapter. The
// colour of each channel and the time unit are drop-downs that stay open; the colours show their
// swatches.
#pragma once

#include <QTableView>
#include <vector>

#include "gui/table_source_model.h"
#include "scope/axis_table_model.h"

class QComboBox;

namespace tarvik::gui {

class OsciChannelTable final : public QTableView {
    Q_OBJECT
public:
    using Column = scope::TAxisTableModel::Column;
    static constexpr Column kName = scope::TAxisTableModel::kName;
    static constexpr Column kColor = scope::TAxisTableModel::kColor;
    static constexpr Column kVisible = scope::TAxisTableModel::kVisible;
    static constexpr Column kDivWidth = scope::TAxisTableModel::kDivWidth;
    static constexpr Column kOffset = scope::TAxisTableModel::kOffset;
    static constexpr Column kUnit = scope::TAxisTableModel::kUnit;

    explicit OsciChannelTable(scope::TPlotModel& model, QWidget* parent = nullptr);

    // The time units offered (at least seconds).
    void SetTimeUnits(std::vector<scope::TPlotTimeUnit> units);
    // Channel captions shown in the first column.
    void SetCaptions(std::vector<std::string> captions);
    // Every cell from the model.
    void Refresh();
    // The row of a channel (row 0 is the time axis).
    static int RowOf(int channel) { return scope::TAxisTableModel::RowOf(channel); }
    scope::TAxisTableModel& Axes() noexcept { return axes_; }
    TableSourceModel& Cells() const noexcept { return *cells_; }
    // A cell's text as shown, and a user's entry into it.
    QString Text(int row, int column) const;
    void Enter(int row, int column, const QVariant& value, int role = Qt::EditRole);
    QComboBox* ColorBox(int channel) const;
    QComboBox* TimeUnitBox() const;

Q_SIGNALS:
    // The user changed an axis.
    void Edited();

private:
    scope::TAxisTableModel axes_;
    TableSourceModel* cells_;
};

}  // namespace tarvik::gui
