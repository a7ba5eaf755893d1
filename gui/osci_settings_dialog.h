// The Qt "Oscilloscope Settings" dialog: a thin window over TOsciSettingsEditor. It edits a copy
// of an oscilloscope's settings, checks each field as it is left (unless the focus goes to
// "Cancel"), shows the editor's messages in a box with the focus back on the field, and assigns
// the copy back to the settings on OK.
#pragma once

#include <QDialog>
#include <array>
#include <memory>

#include "scope/settings_editor.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvik::gui {

class QtOsciSettingsDialog final : public QDialog {
    Q_OBJECT
public:
    // time_family: the units table's "Time" base unit (nullptr: times in seconds).
    QtOsciSettingsDialog(scope::TGeneralSettings& settings, const units::TBaseUnit* time_family, QWidget* parent = nullptr);
    ~QtOsciSettingsDialog() override;

    // The copy being edited.
    scope::TGeneralSettings& Copy() noexcept { return *copy_; }
    QLineEdit* Field(scope::TOsciField field) const { return fields_[static_cast<size_t>(field)]; }
    QComboBox* RecTimeUnit() const noexcept { return rec_time_unit_; }
    QComboBox* SamplePeriodUnit() const noexcept { return period_unit_; }
    QComboBox* DelayUnit() const noexcept { return delay_unit_; }
    QComboBox* AcqMode() const noexcept { return acq_mode_; }
    QComboBox* TrigCond() const noexcept { return trig_cond_; }
    QComboBox* Events(int trigger) const { return events_.at(static_cast<size_t>(trigger)); }
    QLabel* LevelLabel(int trigger) const { return level_labels_.at(static_cast<size_t>(trigger)); }
    QCheckBox* Pretrigger() const noexcept { return pretrigger_; }
    QCheckBox* Delay() const noexcept { return delay_; }
    QCheckBox* ShowResult() const noexcept { return show_result_; }
    QPushButton* OkButton() const noexcept { return ok_; }
    QPushButton* CancelButton() const noexcept { return cancel_; }

    // Checks a field being left; `next` is the widget taking the focus. Answers whether the
    // field's text was accepted (or the check skipped).
    bool LeaveField(scope::TOsciField field, QWidget* next);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* AddField(scope::TOsciField field);
    QComboBox* UnitCombo(const std::string& current);
    void FillEvents(int trigger);
    // Every field and enabling from the copy.
    void Refresh();
    void Confirm();

    scope::TGeneralSettings& settings_;
    std::unique_ptr<scope::TGeneralSettings> copy_;
    scope::TOsciSettingsEditor editor_;
    std::array<QLineEdit*, 7> fields_{};
    QComboBox* rec_time_unit_;
    QComboBox* period_unit_;
    QComboBox* delay_unit_;
    QComboBox* acq_mode_;
    QComboBox* trig_cond_;
    std::array<QComboBox*, 2> events_{};
    std::array<QLabel*, 2> level_labels_{};
    QCheckBox* pretrigger_;
    QCheckBox* delay_;
    QCheckBox* show_result_;
    QPushButton* ok_;
    QPushButton* cancel_;
    bool refreshing_ = false;
};

}  // namespace tarvik::gui
