// The Qt curve editor: a thin window over TCurveEditorModel for the curves it made. A curve is
// made with the wizard dialog ("New Curve..."), plotted by the oscilloscope's graph (its value
// over x beside the window's other curves, and optionally its first and second differences), listed in a table edited in place,
// and summed up in a panel; rows are inserted, deleted and appended, and values exported and
// imported.
#pragma once

#include <QWidget>
#include <memory>
#include <vector>

#include "curves/curve_editor_model.h"
#include "curves/curve_units.h"
#include "scope/plot_model.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QTableView;

namespace tarvik::gui {

class OsciPlot;
class TableSourceModel;

class QtCurveEditorWindow final : public QWidget {
    Q_OBJECT
public:
    // The units are the device's, copied; the manager outlives the window.
    QtCurveEditorWindow(const curves::TCurveManager& manager, std::unique_ptr<curves::TDeviceUnitTable> units,
                        units::TUnitSystem system, const std::string& device, QWidget* parent = nullptr);
    ~QtCurveEditorWindow() override;

    // Opens the wizard dialog; the curve it makes is added and shown.
    void NewCurve();
    void AddCurve(std::unique_ptr<curves::TCurve> curve);
    curves::TCurveEditorModel* Editor() const noexcept { return editor_.get(); }
    scope::TPlotModel& Plot() noexcept { return plot_model_; }
    QTableView* Table() const noexcept { return table_; }
    QLabel* Panel() const noexcept { return panel_; }
    QCheckBox* FirstDifference() const noexcept { return first_; }
    QCheckBox* SecondDifference() const noexcept { return second_; }
    // After the table or a row command changed the curve.
    void Refresh();
    OsciPlot* PlotWidget() const noexcept { return plot_; }
    // The setpoint drawn within a few pixels of a point of the plot, or -1.
    int PointAt(double x, double y) const;

private:
    void Show(int index);
    // The other curves over the same kind of x, on the edited curve's value axis.
    void ShowOtherCurves();
    // A command's refusal, shown in a box.
    void Report(const std::string& refusal);

    const curves::TCurveManager& manager_;
    std::unique_ptr<curves::TDeviceUnitTable> units_;
    units::TUnitSystem system_;
    std::vector<std::unique_ptr<curves::TCurve>> curves_;
    std::unique_ptr<curves::TCurveEditorModel> editor_;
    // The edited curve, its two differences, then the window's other curves over the same x.
    static constexpr int kOtherCurvesChannel = 3;
    static constexpr int kOtherCurves = 5;
    scope::TPlotModel plot_model_{kOtherCurvesChannel + kOtherCurves};
    QComboBox* choice_;
    QLabel* panel_;
    QTableView* table_;
    TableSourceModel* table_model_;
    OsciPlot* plot_;
    QCheckBox* first_;
    QCheckBox* second_;
    int dragged_row_ = -1;
};

}  // namespace tarvik::gui
