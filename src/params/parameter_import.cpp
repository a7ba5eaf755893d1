// The import of a parameter snapshot into a device: each parameter written, brought within the
// destination's range or passed over, every deviation recorded as an import warning.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "modules/import_warnings.h"
#include "modules/tree_names.h"
#include "params/int_parameters.h"
#include "params/parameter_service.h"
#include "params/parameter_tree_data.h"
#include "params/parameter_values.h"
#include "params/string_parameters.h"
#include "platform/text_format.h"
#include "runtime/task.h"
#include "units/unit_manager.h"

namespace tarvik::params {

namespace {

using modules::TImpWarnKind;
using units::TUnitSystem;
using values::TValueFormat;

// Stored values, and the minimum and maximum texts written back in their place, are cut to this
// many characters; a 70-character text keeps its first 64.
constexpr size_t kValueLength = 64;

const char* const kDefaultDiffers =
    "Parameter was set to default value in the source system. The default value in the destination system is not "
    "the same! This will impact the pvl list.";
const char* const kMinChanged = "Minimal value has changed!";
const char* const kMaxChanged = "Maximal value has changed!";
const char* const kTooSmall = "Parameter value too small! It has been set to the minimal value!";
const char* const kTooBig = "Parameter value too big! It has been set to the maximal value!";
const char* const kUnitChanged = "Unit changed!";
const char* const kStringTooLong = "String size too big! The string has been truncated!";
const char* const kNoSuchChild =
    "The selected child in the source system does not exist in the destination system! The parameter has been set to "
    "default!";
const char* const kReadOnlyDiffers =
    "The parameter is read only in the destination system! The value in the source and destination system are "
    "different!";
const char* const kReadOnly = "The parameter is read only in the destination system!";
const char* const kMissing = "Parameter does not exist in the destination system!";
const char* const kOnlyInDestination =
    "The parameter exists in the destination system but not in the source system. The parameter has been set to "
    "default!";

// Every import warning on an existing parameter is keyed by its path and its UPID, cast to the
// unsigned field the warning list takes.
void Warn(TImpWarnKind kind, const TParameter& parameter, const char* message) {
    modules::ImportWarnings().AddWarning(kind, parameter.GetPath(), message, static_cast<uint32_t>(parameter.UPID()));
}

// The destination's default as SI scaled text, the same form the snapshot stores its data and
// default text in, so the two compare as plain strings.
std::string DefaultText(const TParameter& parameter) {
    values::TValueText text;
    parameter.GetDefaultText(text, TUnitSystem::SI, TValueFormat::Scaled);
    return text.value;
}

// A stored text as a raw value of the destination's unit in SI; values beyond any integer type
// saturate, so that they compare as above or below every limit.
int64_t RawOf(const units::TUnitInfo& unit, const std::string& text) {
    // A text that does not parse gives NaN and raises; Import catches it, logs it and leaves that
    // parameter unwritten. Converting a double beyond int64's range is undefined, so the clamp to
    // ±9e15 comes first.
    const double raw = unit.TextToRaw(text);
    if (std::isnan(raw)) throw Exception(Format("'%s' is not a valid value", text));
    constexpr double kLimit = 9.0e15;
    return static_cast<int64_t>(std::clamp(raw, -kLimit, kLimit));
}

// Takes the text by value so callers can pass a temporary and get the shortened copy back.
std::string Cut(std::string text) {
    if (text.size() > kValueLength) text.resize(kValueLength);
    return text;
}

// The value to write to an integer: within the destination's limits.
std::string IntegerValue(const TParameterDataItem& item, const TGenericIntParameter& dest, std::string value) {
    // All limits and the value are compared as raw numbers in SI units, so a change of display
    // unit alone does not count as a changed limit.
    const units::TUnitInfo unit = dest.GetUnitInfo(TUnitSystem::SI);
    // Changed limits are only informational; the value is still written if it fits the new range.
    if (RawOf(unit, item.min) != dest.GetMin()) Warn(TImpWarnKind::Info, dest, kMinChanged);
    if (RawOf(unit, item.max) != dest.GetMax()) Warn(TImpWarnKind::Info, dest, kMaxChanged);
    const int64_t raw = RawOf(unit, item.data);
    // Out-of-range values are replaced by the nearest limit: with a destination range of raw
    // 0..100, stored raw 150 becomes the text of 100 and raises a Change warning.
    if (raw < dest.GetMin()) {
        Warn(TImpWarnKind::Change, dest, kTooSmall);
        value = Cut(unit.RawToText(dest.GetMin()));
    } else if (raw > dest.GetMax()) {
        Warn(TImpWarnKind::Change, dest, kTooBig);
        value = Cut(unit.RawToText(dest.GetMax()));
    }
    // The unit check is independent of the range check, so one parameter can collect several
    // warnings.
    if (item.uuid != dest.UUID()) Warn(TImpWarnKind::Info, dest, kUnitChanged);
    return value;
}

std::string RadioValue(const TParameter& dest, std::string value) {
    // The stored text must equal the decimal text of one of the destination's choice values: "3"
    // passes only when a choice with value 3 exists.
    for (const TChoice& choice : ChoicesOf(dest))
        if (std::to_string(choice.value) == value) return value;
    Warn(TImpWarnKind::Change, dest, kNoSuchChild);
    // Otherwise the destination's default choice is written, as decimal text.
    return std::to_string(dest.GetDefault());
}

}  // namespace

void TParameterTreeData::Import(devices::TServiceClient& client) {
    // Offline destinations are written regardless of their write-to-ROM bit; online ones only when
    // it is set.
    TParameterService& service = *service_;
    const bool offline = service.Device().Type() == devices::TDeviceType::Offline;
    bool prepared = false;
    // PrepareModify is called lazily and at most once, so an import that writes nothing never
    // opens a modify procedure on the service.
    const auto prepare = [&] {
        if (prepared) return;
        service.PrepareModify(&client);
        prepared = true;
    };

    // The destination's parameters that a snapshot of this tree's directory sets, in list order:
    // those a snapshot of it would take.
    std::vector<TParameter*> candidates;
    std::unordered_map<int32_t, size_t> candidate_at;
    const std::vector<std::string>& modules = service.ModuleNames();
    const TParameter* top = service.FindTopDirectory(top_directory_);
    // True only for strict descendants, so the top directory itself is never a candidate.
    const auto below_top = [top](const TParameter& p) {
        for (const TParameter* up = p.Parent(); up; up = up->Parent())
            if (up == top) return true;
        return false;
    };
    for (int i = 0; i < service.ParameterCount(); ++i) {
        TParameter& p = service.ParameterAt(i);
        // The same filters a snapshot uses, plus below_top; with no such top directory in the
        // destination, there are no candidates at all.
        if (!top || !TakenIntoSnapshot(p) || p.UPID() > kMaxStoredUPID || !(p.AddrUsage() & kWriteRom) || !below_top(p))
            continue;
        // A module index outside the name list compares as an empty module name.
        const std::string module = p.ModuleIndex() < modules.size() ? modules[p.ModuleIndex()] : std::string();
        if (!modules::CompareTreeNames(tree_name_, module).compatible) continue;
        // Maps each UPID to its slot so that a matching snapshot item can strike it off in
        // constant time.
        candidate_at[p.UPID()] = candidates.size();
        candidates.push_back(&p);
    }

    for (const TParameterDataItem& item : items_) {
        // An older file's item whose value was never collected: the destination keeps its own.
        if (item.attribute == 0 && item.data.empty()) continue;
        TParameter* dest = service.FindParameter(item.upid);
        if (dest) {
            // Each destination parameter the snapshot covers is struck off here, before it is
            // written, so even one whose write then fails is not reset to its default afterwards.
            if (const auto at = candidate_at.find(item.upid); at != candidate_at.end()) candidates[at->second] = nullptr;
        }
        try {
            if (dest && dest->UPID() <= kMaxStoredUPID && (offline || (dest->AddrUsage() & kWriteRom))) {
                prepare();
                std::string value = Cut(item.data);
                // Warns when the source held its default but the defaults differ: source default
                // "10" with data "10" against a destination default of "12".
                if (item.default_text == item.data && item.default_text != DefaultText(*dest))
                    Warn(TImpWarnKind::Warning, *dest, kDefaultDiffers);
                if (const auto* integer = dynamic_cast<const TGenericIntParameter*>(dest)) {
                    value = IntegerValue(item, *integer, std::move(value));
                } else if (const auto* text = dynamic_cast<const TStringParameter*>(dest)) {
                    // MaxSize is compared as int64 so a negative limit never turns into a huge
                    // size_t; a negative limit empties the string.
                    if (static_cast<int64_t>(value.size()) > text->MaxSize()) {
                        Warn(TImpWarnKind::Change, *dest, kStringTooLong);
                        value.resize(static_cast<size_t>(std::max<int64_t>(text->MaxSize(), 0)));
                    }
                } else if (dest->TypeName() == "RadioDir16") {
                    value = RadioValue(*dest, std::move(value));
                }
                // Every branch ends here with the possibly adjusted text, and the write is queued
                // with Modify under the procedure prepare opened.
                dest->SetValueText(value, TUnitSystem::SI, TValueFormat::Scaled);
                dest->Modify(&client);
            } else if (dest && !offline && !(dest->AddrUsage() & kWriteRom) && (item.attribute & kWriteRom)) {
                Warn(DefaultText(*dest) != item.data ? TImpWarnKind::Warning : TImpWarnKind::Info, *dest,
                     DefaultText(*dest) != item.data ? kReadOnlyDiffers : kReadOnly);
            } else if (!dest && (item.attribute & kWriteRom)) {
                modules::ImportWarnings().AddWarning(TImpWarnKind::Warning, item.caption, kMissing,
                                                     static_cast<uint32_t>(item.upid));
            }
        } catch (const std::exception& e) {
            debuglog::LogError("can't set parameter '" + (dest ? dest->Caption() : item.caption) + "': " + e.what());
        }
    }

    // What remains are destination parameters the snapshot did not cover; each is reset to its
    // default and queued with a Change warning.
    for (TParameter* p : candidates) {
        if (!p) continue;
        try {
            prepare();
            p->SetToDefault(units::CurrentUnitSystem(TUnitSystem::Metric));
            p->Modify(&client);
            Warn(TImpWarnKind::Change, *p, kOnlyInDestination);
        } catch (const std::exception& e) {
            debuglog::LogError("can't set parameter '" + p->Caption() + "': " + e.what());
        }
    }

    if (!prepared) return;  // nothing to write: served again at once
    // The wait is set up before ExecuteModify because offline the procedure can run through to
    // FinishProcedure and notify the client within that call.
    client.Wait(runtime::kNoTimeout);
    service.ExecuteModify(&client);
}

}  // namespace tarvik::params
