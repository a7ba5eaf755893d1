// The Qt curve wizard dialog: a thin window over TWizardDialogModel. Type and wizard choices,
// the parameters with their units, the info values, name, ID, points and the file of a file
// wizard; the preview plots the curve or shows in its status line why there is none. OK makes
// the curve, or shows the reason in an error box and stays open.
#pragma once

#include <QDialog>
#include <memory>
#include <vector>

#include "curves/wizard_dialog_model.h"
#include "scope/plot_model.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

namespace tarvik::gui {

class OsciPlot;

class QtCurveWizardDialog final : public QDialog {
    Q_OBJECT
public:
    QtCurveWizardDialog(const curves::TCurveManager& manager, const curves::TCurveUnits* units,
                        units::TUnitSystem system, QWidget* parent = nullptr);
    ~QtCurveWizardDialog() override;

    curves::TWizardDialogModel& Model() noexcept { return model_; }
    // The curve OK made (once).
    std::unique_ptr<curves::TCurve> TakeCurve() { return std::move(curve_); }

    QComboBox* Types() const noexcept { return types_; }
    QComboBox* WizardChoice() const noexcept { return wizards_; }
    QLineEdit* Parameter(int i) const { return parameters_.at(static_cast<size_t>(i)); }
    QLineEdit* FileName() const noexcept { return file_; }
    QLabel* Status() const noexcept { return status_; }
    QSpinBox* Points() const noexcept { return points_; }
    QPushButton* OkButton() const noexcept { return ok_; }

    void accept() override;

private:
    void ShowWizard();
    void UpdatePreview();

    curves::TWizardDialogModel model_;
    units::TUnitSystem system_;
    std::unique_ptr<curves::TCurve> curve_;
    scope::TPlotModel plot_model_{1};
    QComboBox* types_;
    QComboBox* wizards_;
    QGridLayout* parameter_grid_;
    std::vector<QLineEdit*> parameters_;
    std::vector<QWidget*> parameter_widgets_;
    QLabel* infos_;
    QLineEdit* name_;
    QSpinBox* id_;
    QSpinBox* points_;
    QLineEdit* file_;
    QPushButton* browse_;
    QLabel* status_;
    OsciPlot* plot_;
    QPushButton* ok_;
    bool updating_ = false;
};

// The plot's x axis for a curve: its unit in the user's system, and for a curve that is no
// time curve its own axis name without a frequency.
scope::TPlotTimeUnit CurvePlotUnit(const curves::TCurve& curve, units::TUnitSystem system, bool is_time);
// The curve's values over x in the user's units, sampled every spacing from 0.
scope::TPlotTrace CurvePlotTrace(const std::vector<double>& values, const curves::TCurve& curve,
                                 units::TUnitSystem system);

}  // namespace tarvik::gui
