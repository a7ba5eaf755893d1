// Reading and writing the display settings of an oscilloscope.
#include "scope/display_settings.h"

#include "scope/settings_keys.h"
#include "script/objects/array.h"
#include <algorithm>

namespace tarvik::scope {

using namespace tarvik::script;

namespace {

constexpr const char* kAxisX = "AxisXInfo";
constexpr const char* kAxisArray = "DisplayInfoArr";

// The dictionary under the key, made and added when absent or of another kind.
TSLDictionary& ReusedDictionary(TSLDictionary& d, std::string_view key) {
    // TryCast yields nothing both for an absent key and for a value of another kind, so both cases
    // get a fresh dictionary under the key.
    if (auto* existing = TryCast<TSLDictionary>(d.Find(key))) return *existing;
    Ref<TSLDictionary> fresh = New<TSLDictionary>();
    d.Replace(key, fresh.get());
    return *fresh;
}

}  // namespace

void TAxisDisplayInfo::ReadFrom(const TSLNamedCollection& d) {
    // Each key is read on its own, so a file may set only some of an axis's fields.
    ReadKey(d, "Visible", Visible);
    ReadKey(d, "Color", Color);
    ReadKey(d, "DivWidth", DivWidth);
    ReadKey(d, "Offset", Offset);
    ReadKey(d, "DispUnit", DispUnit);
}

void TAxisDisplayInfo::WriteTo(TSLDictionary& d) const {
    WriteKey(d, "Visible", Visible);
    WriteKey(d, "Color", Color);
    WriteKey(d, "DivWidth", DivWidth);
    WriteKey(d, "Offset", Offset);
    WriteKey(d, "DispUnit", DispUnit);
}

void TDisplaySettings::ReadFrom(const TSLNamedCollection& d) {
    if (const TSLNamedCollection* x = ReadRecordKey(d, kAxisX)) AxisXInfo.ReadFrom(*x);
    if (const TSLArray* axes = ReadArrayKey(d, kAxisArray)) {
        // Surplus entries are ignored; with fewer than four, the later axes keep their values.
        const int32_t n = std::min<int32_t>(axes->GetCount(), kChannelAxes);
        for (int32_t i = 0; i < n; ++i) Axes[static_cast<size_t>(i)].ReadFrom(RecordAt(*axes, i, kAxisArray));
    }
}

void TDisplaySettings::WriteTo(TSLDictionary& d) const {
    AxisXInfo.WriteTo(ReusedDictionary(d, kAxisX));
    TSLArray* axes = TryCast<TSLArray>(d.Find(kAxisArray));
    // fresh keeps a reference to the new array for the rest of the call.
    Ref<TSLArray> fresh;
    if (!axes) {
        fresh = New<TSLArray>();
        d.Replace(kAxisArray, fresh.get());
        axes = fresh.get();
    }
    for (int32_t i = 0; i < kChannelAxes; ++i) {
        // An index past the array's count, or an entry that is not a dictionary, gets a new
        // dictionary. An existing dictionary is updated in place so its other keys survive.
        TSLDictionary* entry = i < axes->GetCount() ? TryCast<TSLDictionary>(axes->GetObjAtIndex(i)) : nullptr;
        Ref<TSLDictionary> made;
        if (!entry) {
            made = New<TSLDictionary>();
            entry = made.get();
            // An entry of another kind is replaced; a missing one appended.
            axes->SetObjAtIndex(i, entry);
        }
        Axes[static_cast<size_t>(i)].WriteTo(*entry);
    }
}

}  // namespace tarvik::scope
