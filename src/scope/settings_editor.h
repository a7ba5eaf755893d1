// TOsciSettingsEditor: the rules of the "Oscilloscope Settings" dialog without the dialog. A
// window hands it the text of the field being left and shows what it answers: the accepted value,
// or a message and the value the field is restored to. It edits the settings it is given, which
// the dialog makes a copy of and assigns back when confirmed.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/exception.h"
#include "scope/fitting.h"
#include "scope/general_settings.h"
#include "units/unit_manager.h"

namespace tarvik::scope {

// A requested recording time below (NrOfSamples - 1) x IncrTime.
class ERecTimeTooLow : public Exception {
public:
    using Exception::Exception;
};

enum class TOsciField { SamplePeriod, NrOfSamples, RecTime, PretValue, Delay, LevelA, LevelB };

struct TFieldCheck {
    bool accepted = true;  // false: show the message; the field shows the restored value
    bool skipped = false;  // left towards "Cancel": nothing checked, nothing changed
    std::string message;
    std::string text;      // what the field shows now
    // An accepted time the controller's base period changed: what it became and why.
    std::string note;
};

class TOsciSettingsEditor {
public:
    // The caption of the button whose taking the focus skips the check of the field being left.
    static constexpr const char* kCancelCaption = "Cancel";

    // time_family: the units table's "Time" base unit; nullptr (or an unknown unit name) shows
    // seconds.
    TOsciSettingsEditor(TGeneralSettings& settings, const units::TBaseUnit* time_family);

    TGeneralSettings& Settings() noexcept { return settings_; }
    // The display units a time can be shown in, each name once, in table order.
    std::vector<std::string> TimeUnitNames() const;
    // The text a field shows for the current settings.
    std::string FieldText(TOsciField field) const;
    // Checks the text of a field being left and stores what it accepts. active_control is the
    // caption of the control taking the focus (empty for none).
    TFieldCheck LeaveField(TOsciField field, std::string_view text, std::string_view active_control = {});

    // Changing a unit shows the same stored seconds in the new unit.
    void SetRecTimeUnit(const std::string& unit) { settings_.RecTimeDispUnit = unit; }
    void SetSamplePeriodUnit(const std::string& unit) { settings_.SampPrdDispUnit = unit; }
    void SetDelayUnit(const std::string& unit) { settings_.DelTimeDispUnit = unit; }

    // None clears "TriggerOn" on both triggers, A and B set it on their own trigger only, the
    // combinations on both; without a trigger condition the pretrigger is cleared.
    void SetTrigCond(TTrigCond cond);
    void SetAcqMode(TAcqMode mode) { settings_.AcqMode = mode; }
    void SetTrigEvent(int trigger, int32_t code);

    bool PretriggerEnabled() const noexcept { return settings_.TrigCond != TTrigCond::None; }
    bool ShowResultEnabled() const noexcept { return settings_.AcqMode == TAcqMode::Continuous; }
    // The level of a bit trigger is disabled and empty.
    bool LevelEnabled(int trigger) const;
    // "Value " followed by "[unit]" when the trigger variable has a unit.
    std::string LevelLabel(int trigger) const;
    std::span<const TTriggerEvent> EventsOffered(int trigger) const;

    // Where channels and triggers choose their variables: none without a lookup.
    void SetVariableLookup(const TOsciVariableLookup* lookup) noexcept { lookup_ = lookup; }
    std::vector<TOsciSectionChoice> VariableChoices() const;
    // Chooses a channel's variable (and switches the channel on) or a trigger's (whose event
    // becomes the first the new type offers unless it offers the current one); empty names clear
    // it. False, changing nothing, when the names do not resolve.
    bool ChooseChannelVariable(int channel, const std::string& dir_name, const std::string& var_name);
    bool ChooseTriggerVariable(int trigger, const std::string& dir_name, const std::string& var_name);
    void SetChannelOn(int channel, bool on);

    // The number format of the dialog, "0.########": at most eight decimals, no trailing zeros.
    static std::string FormatNumber(double value);

private:
    double ToShown(double seconds, const std::string& unit) const;
    double ToSeconds(double shown, const std::string& unit) const;
    std::string UnitText(double seconds, const std::string& unit) const { return FormatNumber(ToShown(seconds, unit)); }
    double SamplePeriod() const;
    double MinRecTime() const;
    // Raises when times cannot be checked: a base period that is not positive, fewer than 2 samples.
    void CheckBasePeriod() const;

    // Each stores what it accepts, or raises the message; a check that resets its field to a
    // minimum stores that minimum first, any other leaves the settings unchanged.
    void EnterSamplePeriod(std::string_view text);
    void EnterNrOfSamples(std::string_view text);
    void EnterRecTime(std::string_view text);
    void EnterPretValue(std::string_view text);
    void EnterDelay(std::string_view text);
    void EnterLevel(int trigger, std::string_view text);

    TGeneralSettings& settings_;
    const units::TBaseUnit* time_family_;
    const TOsciVariableLookup* lookup_ = nullptr;
};

}  // namespace tarvik::scope
