// The value rules of the oscilloscope settings editor.
#include "scope/settings_editor.h"

#include <charconv>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/blanks.h"
#include "platform/text_format.h"
#include "script/objects/number_text.h"

namespace tarvik::scope {

namespace {

// Times converted from a display unit are a few ulps off the base period they stand for; a
// relative tolerance keeps "0.3124 ms" from being refused as below 0.0003124 s.
constexpr double kTolerance = 1e-9;
// One message for unparsable counts, counts below 2, and settings read with too few samples, so
// each path reports the same text.
constexpr const char* kMinSamplesMessage = "The minimal number of samples is 2.";

double ParseNumber(std::string_view text) {
    try {
        // A parse failure is re-raised through ThrowNotReal with the text as typed, not the
        // trimmed text.
        return script::ParseReal(TrimBlanks(text));
    } catch (const Exception&) {
        script::ThrowNotReal(text);
    }
}

// An integer field: a whole number that fits 32 bits, else the field's own message.
int32_t ParseCount(std::string_view text, const char* message) {
    const std::string_view t = TrimBlanks(text);
    int64_t value = 0;
    // The text is parsed into 64 bits, so a number just beyond 32 bits fails the range check
    // below. Empty text, a trailing character such as "12a", or a leading '+', which from_chars
    // refuses, also raise the field's message.
    const auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
    if (t.empty() || ec != std::errc() || end != t.data() + t.size() || value < std::numeric_limits<int32_t>::min() ||
        value > std::numeric_limits<int32_t>::max())
        throw Exception(message);
    return static_cast<int32_t>(value);
}

// printf's "%0.8g" without the locale.
std::string FormatG8(double value) {
    char buf[64];
    // Precision 8 in general format drops trailing zeros as %g does. For example, 0.00031240 gives
    // "0.0003124" and 1e-9 gives "1e-09".
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 8);
    return std::string(buf, r.ptr);
}

}  // namespace

// time_family may be null. Then every time is taken and shown in seconds, and only "s" is offered
// as a unit.
TOsciSettingsEditor::TOsciSettingsEditor(TGeneralSettings& settings, const units::TBaseUnit* time_family)
    : settings_(settings), time_family_(time_family) {}

std::vector<std::string> TOsciSettingsEditor::TimeUnitNames() const {
    std::vector<std::string> names;
    if (!time_family_) return {"s"};
    // Each display unit name is listed once. The first spelling is kept, and a later name that
    // differs only in case is dropped.
    for (int i = 0; i < time_family_->DisplayUnitCount(); ++i) {
        const std::string& name = time_family_->DisplayUnitAt(i).Name();
        bool known = false;
        for (const std::string& n : names) known = known || EqualsIgnoreCase(n, name);
        if (!known) names.push_back(name);
    }
    return names;
}

std::string TOsciSettingsEditor::FormatNumber(double value) {
    // NaN and the infinities are shown as "0".
    if (!std::isfinite(value)) return "0";
    char buf[400];
    // Eight fixed decimals, then trailing zeros and a bare point are stripped. For example, 2.5
    // gives "2.50000000" then "2.5", and 3 gives "3". A tiny negative value rounds to "-0", which
    // is shown as "0". The 400 bytes hold the widest fixed double.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 8);
    std::string text(buf, r.ptr);
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
    if (text == "-0") text = "0";
    return text;
}

double TOsciSettingsEditor::ToShown(double seconds, const std::string& unit) const {
    // An unknown unit name, or no family, passes the value through as seconds.
    const units::TDisplayUnit* u = time_family_ ? time_family_->GetDisplayUnit(unit) : nullptr;
    return u ? u->FromBase(seconds) : seconds;
}

double TOsciSettingsEditor::ToSeconds(double shown, const std::string& unit) const {
    const units::TDisplayUnit* u = time_family_ ? time_family_->GetDisplayUnit(unit) : nullptr;
    return u ? u->ToBase(shown) : shown;
}

double TOsciSettingsEditor::SamplePeriod() const {
    // The sample period is not stored; it is RecTime spread over NrOfSamples - 1 intervals. For
    // example, 0.99 s over 100 samples gives 0.01 s. With fewer than 2 samples there is no
    // interval, so IncrTime is answered.
    if (settings_.NrOfSamples < 2) return settings_.IncrTime;
    return settings_.RecTime / (settings_.NrOfSamples - 1);
}

double TOsciSettingsEditor::MinRecTime() const {
    // The shortest recording is one base period per interval. For example, 100 samples at 0.001 s
    // give 0.099 s.
    return (static_cast<double>(settings_.NrOfSamples) - 1) * settings_.IncrTime;
}

void TOsciSettingsEditor::CheckBasePeriod() const {
    // Runs before any entry that divides by IncrTime or scales by the interval count.
    if (!(settings_.IncrTime > 0.0) || !std::isfinite(settings_.IncrTime)) throw Exception("Invalid base sample period");
    // Settings read from a file may hold fewer samples than the editor accepts.
    if (settings_.NrOfSamples < 2) throw Exception(kMinSamplesMessage);
}

std::string TOsciSettingsEditor::FieldText(TOsciField field) const {
    switch (field) {
    case TOsciField::SamplePeriod: return UnitText(SamplePeriod(), settings_.SampPrdDispUnit);
    case TOsciField::NrOfSamples: return std::to_string(settings_.NrOfSamples);
    case TOsciField::RecTime: return UnitText(settings_.RecTime, settings_.RecTimeDispUnit);
    case TOsciField::PretValue: return std::to_string(settings_.PretValue);
    case TOsciField::Delay: return UnitText(settings_.DelValue, settings_.DelTimeDispUnit);
    case TOsciField::LevelA:
    case TOsciField::LevelB: {
        const int t = field == TOsciField::LevelA ? 0 : 1;
        // The level stays blank for a trigger that has no editable level (a bit type, or no such
        // trigger).
        return LevelEnabled(t) ? FormatNumber(settings_.Trigger(t).Level) : std::string();
    }
    }
    return {};
}

TFieldCheck TOsciSettingsEditor::LeaveField(TOsciField field, std::string_view text, std::string_view active_control) {
    TFieldCheck check;
    // Leaving the field by pressing Cancel parses nothing. The typed text comes back untouched, so
    // a bad entry cannot block the cancel.
    if (active_control == kCancelCaption) {
        check.skipped = true;
        check.text = std::string(text);
        return check;
    }
    try {
        switch (field) {
        case TOsciField::SamplePeriod: EnterSamplePeriod(text); break;
        case TOsciField::NrOfSamples: EnterNrOfSamples(text); break;
        case TOsciField::RecTime: EnterRecTime(text); break;
        case TOsciField::PretValue: EnterPretValue(text); break;
        case TOsciField::Delay: EnterDelay(text); break;
        case TOsciField::LevelA: EnterLevel(0, text); break;
        case TOsciField::LevelB: EnterLevel(1, text); break;
        }
    } catch (const Exception& e) {
        // A refused entry keeps its message. EnterSamplePeriod and EnterRecTime reset RecTime to
        // its floor before raising, so the text rebuilt below shows that floor.
        check.accepted = false;
        check.message = e.Message();
    }
    // The field always shows the value as the settings now hold it, accepted or not.
    check.text = FieldText(field);
    const std::string* unit = field == TOsciField::SamplePeriod ? &settings_.SampPrdDispUnit
                              : field == TOsciField::RecTime    ? &settings_.RecTimeDispUnit
                              : field == TOsciField::Delay      ? &settings_.DelTimeDispUnit
                                                                : nullptr;
    // A note explains the snap to base periods only when the rebuilt text parses to another number
    // than the input. "1.0" against "1" gives no note, and unparsable text gives none either.
    if (check.accepted && unit && check.text != TrimBlanks(text)) {
        try {
            if (ParseNumber(text) != ParseNumber(check.text))
                check.note = "A whole number of base periods (" + UnitText(settings_.IncrTime, *unit) + " " + *unit +
                             "): " + check.text + " " + *unit;
        } catch (const Exception&) {
        }
    }
    return check;
}

void TOsciSettingsEditor::EnterSamplePeriod(std::string_view text) {
    CheckBasePeriod();
    const double incr = settings_.IncrTime;
    // For example, at IncrTime 0.001 s with 100 samples, 0.0026 s rounds to 3 base periods, giving
    // RecTime 99 × 0.003 = 0.297 s. Ties go to even, so 2.5 periods becomes 2.
    const double p = ToSeconds(ParseNumber(text), settings_.SampPrdDispUnit);
    const double intervals = settings_.NrOfSamples - 1;
    // The negated test also refuses NaN. The tolerance lets a converted value a few ulps under
    // IncrTime pass.
    if (!(p >= incr * (1 - kTolerance))) {
        settings_.RecTime = intervals * incr;
        throw Exception("The minimal sample period is " + UnitText(incr, settings_.SampPrdDispUnit) + " " +
                        settings_.SampPrdDispUnit);
    }
    settings_.RecTime = intervals * (std::nearbyint(p / incr) * incr);
}

void TOsciSettingsEditor::EnterNrOfSamples(std::string_view text) {
    const int32_t m = ParseCount(text, kMinSamplesMessage);
    if (m < 2) throw Exception(kMinSamplesMessage);
    if (m > kMaxNrOfSamples) throw Exception(Format("The maximal number of samples is %d.", kMaxNrOfSamples));
    const int32_t n = settings_.NrOfSamples;
    // Re-entering the same count leaves RecTime untouched, so it does not drift through rounding.
    if (m == n) return;
    // The sample period stays.
    settings_.RecTime = SamplePeriod() * (static_cast<double>(m) - 1);
    settings_.NrOfSamples = m;
}

void TOsciSettingsEditor::EnterRecTime(std::string_view text) {
    CheckBasePeriod();
    const double t = ToSeconds(ParseNumber(text), settings_.RecTimeDispUnit);
    const double minimum = MinRecTime();
    if (!(t >= minimum * (1 - kTolerance))) {
        // RecTime is set to the minimum before raising, so the field then shows the shortest
        // possible time.
        settings_.RecTime = minimum;
        throw ERecTimeTooLow("Recording time must be greater than " +
                             FormatG8(ToShown(minimum, settings_.RecTimeDispUnit)) + " " + settings_.RecTimeDispUnit);
    }
    double f = t / minimum;
    // Up to the next whole divider unless the request is within a tenth of the one below.
    if (f - std::trunc(f) > 0.1) f = std::trunc(f) + 1;
    settings_.RecTime = f * settings_.IncrTime * (settings_.NrOfSamples - 1);
}

void TOsciSettingsEditor::EnterPretValue(std::string_view text) {
    constexpr const char* kMessage = "Pretrigger value must be between 0 and 100 %";
    // Non-integer text and values outside 0 to 100 get the same message.
    const int32_t v = ParseCount(text, kMessage);
    if (v < 0 || v > 100) throw Exception(kMessage);
    settings_.PretValue = v;
}

void TOsciSettingsEditor::EnterDelay(std::string_view text) {
    const double d = ToSeconds(ParseNumber(text), settings_.DelTimeDispUnit);
    if (d < 0) throw Exception("Delay must be positiv!");
    // Only IncrTime is checked here, not the sample count. The delay then snaps to the nearest
    // whole base period: 0.0047 s at 0.001 s gives 0.005 s.
    if (!(settings_.IncrTime > 0.0) || !std::isfinite(settings_.IncrTime)) throw Exception("Invalid base sample period");
    settings_.DelValue = std::nearbyint(d / settings_.IncrTime) * settings_.IncrTime;
}

void TOsciSettingsEditor::EnterLevel(int trigger, std::string_view text) {
    // Text for a trigger without an editable level is dropped without an error.
    if (!LevelEnabled(trigger)) return;
    settings_.Trigger(trigger).Level = ParseNumber(text);
}

void TOsciSettingsEditor::SetTrigCond(TTrigCond cond) {
    settings_.TrigCond = cond;
    // Trigger A is on for A, A and B, and A or B; trigger B is on for B and both combinations. Any
    // other condition turns both off. Pretrigger is then cleared whenever PretriggerEnabled
    // refuses it.
    const bool a = cond == TTrigCond::TrigA || cond == TTrigCond::TrigAAndB || cond == TTrigCond::TrigAOrB;
    const bool b = cond == TTrigCond::TrigB || cond == TTrigCond::TrigAAndB || cond == TTrigCond::TrigAOrB;
    if (settings_.TriggerCount() > 0) settings_.Trigger(0).TriggerOn = a;
    if (settings_.TriggerCount() > 1) settings_.Trigger(1).TriggerOn = b;
    if (!PretriggerEnabled()) settings_.Pretrigger = false;
}

// The code is stored as given; whether it is among EventsOffered is not checked here.
void TOsciSettingsEditor::SetTrigEvent(int trigger, int32_t code) { settings_.Trigger(trigger).TrigEvent = code; }

bool TOsciSettingsEditor::LevelEnabled(int trigger) const {
    // Bit-type trigger variables have no level.
    return trigger >= 0 && trigger < settings_.TriggerCount() && !IsBitType(settings_.Trigger(trigger).VarType);
}

std::string TOsciSettingsEditor::LevelLabel(int trigger) const {
    std::string label = "Value ";
    if (trigger >= 0 && trigger < settings_.TriggerCount() && !settings_.Trigger(trigger).VarUnit.empty())
        label += "[" + settings_.Trigger(trigger).VarUnit + "]";
    return label;
}

std::span<const TTriggerEvent> TOsciSettingsEditor::EventsOffered(int trigger) const {
    // An index outside the triggers offers no events.
    if (trigger < 0 || trigger >= settings_.TriggerCount()) return {};
    return TriggerEventsOffered(settings_.Trigger(trigger).VarType);
}

std::vector<TOsciSectionChoice> TOsciSettingsEditor::VariableChoices() const {
    // Without a lookup there is nothing to choose from.
    return lookup_ ? lookup_->Choices() : std::vector<TOsciSectionChoice>{};
}

bool TOsciSettingsEditor::ChooseChannelVariable(int channel, const std::string& dir_name, const std::string& var_name) {
    if (channel < 0 || channel >= settings_.ChannelCount()) return false;
    TChannelSettings& c = settings_.Channel(channel);
    if (!ChooseVariable(c, dir_name, var_name, lookup_)) return false;
    // Choosing a variable switches the channel on. A choice that leaves VarName empty keeps
    // ChannelOn as it was.
    if (!c.VarName.empty()) c.ChannelOn = true;
    return true;
}

bool TOsciSettingsEditor::ChooseTriggerVariable(int trigger, const std::string& dir_name, const std::string& var_name) {
    if (trigger < 0 || trigger >= settings_.TriggerCount()) return false;
    TTriggerSettings& t = settings_.Trigger(trigger);
    if (!ChooseVariable(t, dir_name, var_name, lookup_)) return false;
    // The variable's type may have changed, so the current event is kept only if the new type
    // still offers it. Otherwise the first offered event is chosen, or 0 when none is offered.
    const std::span<const TTriggerEvent> offered = EventsOffered(trigger);
    const bool kept = std::any_of(offered.begin(), offered.end(), [&](const TTriggerEvent& e) { return e.code == t.TrigEvent; });
    if (!kept) t.TrigEvent = offered.empty() ? 0 : offered.front().code;
    return true;
}

void TOsciSettingsEditor::SetChannelOn(int channel, bool on) {
    // A channel index out of range is ignored.
    if (channel >= 0 && channel < settings_.ChannelCount()) settings_.Channel(channel).ChannelOn = on;
}

}  // namespace tarvik::scope
