// The Qt "Oscilloscope Settings" dialog: a thin window over TOsciSettingsEditor. It edits a copy
// of an oscilloscope's settings, checks each field as it is left (unless the focus goes to
// "Cancel"), shows the editor's messages in a box with the focus back on the field, and assigns
// the copy back to the settings on OK. Each channel and trigger chooses its variable by section,
// then variable, from the device's variable service.
#pragma once

#include <QDialog>
#include <array>
#include <functional>
#include <memory>
#include <vector>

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
    // lookup: the device's variables (nullptr: the variables stay as they are).
    QtOsciSettingsDialog(scope::TGeneralSettings& settings, const units::TBaseUnit* time_family,
                         const scope::TOsciVariableLookup* lookup = nullptr, QWidget* parent = nullptr);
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
    // A channel's or trigger's choice: the section combo (data: its name) and the variable combo.
    struct Chooser {
        QComboBox* section = nullptr;
        QComboBox* variable = nullptr;
    };
    QCheckBox* ChannelOn(int channel) const { return channel_on_.at(static_cast<size_t>(channel)); }
    const Chooser& ChannelChooser(int channel) const { return channel_choosers_.at(static_cast<size_t>(channel)); }
    const Chooser& TriggerChooser(int trigger) const { return trigger_choosers_.at(static_cast<size_t>(trigger)); }
    QCheckBox* Pretrigger() const noexcept { return pretrigger_; }
    QCheckBox* Delay() const noexcept { return delay_; }
    QCheckBox* ShowResult() const noexcept { return show_result_; }
    QPushButton* OkButton() const noexcept { return ok_; }
    // What the base period made of the last time entered ("" when it stood as typed).
    QLabel* Note() const noexcept { return note_; }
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
    Chooser AddChooser(const std::function<void(const std::string&, const std::string&)>& choose);
    // Shows the sections, the variables of the chosen one, and the current variable.
    void ShowChoice(const Chooser& chooser, const scope::TVariableSettings& variable);
    void FillVariables(const Chooser& chooser, const std::string& section);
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
    std::vector<scope::TOsciSectionChoice> choices_;
    std::vector<QCheckBox*> channel_on_;
    std::vector<Chooser> channel_choosers_;
    std::vector<Chooser> trigger_choosers_;
    std::array<QComboBox*, 2> events_{};
    std::array<QLabel*, 2> level_labels_{};
    QCheckBox* pretrigger_;
    QCheckBox* delay_;
    QCheckBox* show_result_;
    QPushButton* ok_;
    QLabel* note_;
    QPushButton* cancel_;
    bool refreshing_ = false;
};

}  // namespace tarvik::gui
