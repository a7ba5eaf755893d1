// TCurveEditorModel: the curve editor without a window system. Its table lists the setpoints
// (index, x, value, raw) and takes values and raw numbers typed in place; rows are inserted,
// deleted and appended, and points dragged in the plot. A first hand edit of a curve a wizard
// made asks, then makes the curve manual, so that its wizard cannot overwrite the edits. The
// panel shows name, ID, type, the wizard's parameters, x length, spacing, minimum and maximum;
// values are exported to and imported from files of values.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "curves/curve.h"
#include "units/unit_system.h"
#include "values/table_source.h"

namespace tarvik::curves {

// What the editor asks before the first hand edit of a wizard-made curve.
inline constexpr const char* kMakeManualQuestion =
    "This curve was made by a wizard. Edit it by hand and make it a manual curve?";
// An edit's answer when the user declines.
inline constexpr const char* kEditDeclined = "The curve stays as its wizard made it";

class TCurveEditorModel final : public values::TTableSource {
public:
    enum TColumn { kIndexColumn, kXColumn, kValueColumn, kRawColumn, kColumnCount };

    TCurveEditorModel(TCurve& curve, units::TUnitSystem system);

    TCurve& Curve() noexcept { return curve_; }

    int RowCount() const override { return curve_.Count(); }
    int ColumnCount() const override { return kColumnCount; }
    std::string Header(int column) const override;
    std::string CellText(int row, int column) const override;
    std::string SetCellText(int row, int column, const std::string& text) override;
    values::TCellEditor CellEditor(int row, int column) const override;

    // Each answers "" when done, else why not (the user declined, or the value was refused).
    std::string InsertRow(int row);
    std::string DeleteRow(int row);
    std::string AppendRow();
    // A point dragged to an engineering value in the user's unit system.
    std::string DragPoint(int row, double value);
    std::string ImportValues(const std::string& path);
    // Raises the writing error.
    void ExportValues(const std::string& path) const;

    // x of each setpoint and the value in the user's unit system; the first and second
    // differences of the values (one and two fewer).
    std::vector<double> XValues() const;
    std::vector<double> YValues() const;
    static std::vector<double> Differences(const std::vector<double>& values);

    // The panel: caption and text.
    std::vector<std::pair<std::string, std::string>> Panel() const;
    std::string XUnit() const;
    std::string YUnit() const;
    bool IsTimeCurve() const;

private:
    // False when the user declines to make a wizard's curve manual.
    bool MayEdit();
    std::string Edit(const std::function<void()>& change);
    units::TUnitInfo Shown(int64_t uuid) const;
    double XAt(int row) const;

    TCurve& curve_;
    units::TUnitSystem system_;
};

}  // namespace tarvik::curves
