// The registry of parameter types.
#include "params/parameter_manager.h"

#include <algorithm>

#include "params/bool_parameter.h"
#include "params/dir_parameters.h"
#include "params/int_parameters.h"
#include "params/select_parameters.h"
#include "params/string_parameters.h"
#include "debuglog/debug_manager.h"
#include "platform/text_format.h"
#include "script/objects/array.h"
#include "script/objects/object.h"

namespace tarvik::params {

namespace {

// The registry is kept sorted by upper-cased name, so a lower_bound on the folded key finds either
// the entry or the slot where it belongs.
auto FindSlot(const std::vector<std::pair<std::string, TParameterClass>>& registry, const std::string& key) {
    return std::lower_bound(registry.begin(), registry.end(), key,
                            [](const auto& entry, const std::string& k) { return UpperCase(entry.first) < k; });
}

}  // namespace

void TParameterManager::RegisterParameterClass(TParameterClass parameter_class, std::string_view name) {
    const std::string key = UpperCase(name);
    const auto at = FindSlot(registry_, key);
    // The check is case-insensitive: after "UInt8", registering "uint8" raises.
    if (at != registry_.end() && UpperCase(at->first) == key)
        throw Exception(Format("%s.RegisterParameterClass: parameter class with name %s already registered", ClassName(), name));
    // Inserting at the found slot keeps the order; the name keeps its registered spelling. Since
    // this is a vector, a reference returned by GetParameterClass becomes invalid on any later
    // registration.
    registry_.emplace(at, std::string(name), std::move(parameter_class));
}

const TParameterClass& TParameterManager::GetParameterClass(std::string_view name) const {
    const std::string key = UpperCase(name);
    const auto at = FindSlot(registry_, key);
    if (at == registry_.end() || UpperCase(at->first) != key)
        throw Exception(Format("%s.GetParameterClass: parameter class with name %s doesn't exist", ClassName(), name));
    return at->second;
}

std::vector<std::string> TParameterManager::ParameterTypes() const {
    std::vector<std::string> names;
    // Names come out in folded-name order but with their registered spelling.
    for (const auto& [name, cls] : registry_) names.push_back(name);
    return names;
}

TParameter& TParameterManager::CreateParameter(std::string_view type_name, TParameterOwner& owner,
                                               const script::TSLNamedCollection* description) const {
    // A bad type name raises here before anything is built.
    std::unique_ptr<TParameter> parameter = GetParameterClass(type_name)(owner, description);
    // The key comes from the built parameter itself; AddParameter raises on a taken key and frees
    // the parameter.
    const std::string key = parameter->ListKey();
    return owner.AddParameter(key, std::move(parameter));
}

void TParameterManager::ReadDisplaySettings(const script::TSLDictionary& main_configuration) {
    const auto* section = script::TryCast<script::TSLDictionary>(main_configuration.Find("Parameter"));
    const auto* info = section ? script::TryCast<script::TSLDictionary>(section->Find("DisplayInfo")) : nullptr;
    if (!info) return;
    auto warn = [](const std::string& what) { debuglog::LogWarning("Parameter\\DisplayInfo: " + what); };
    if (const script::TSLObject* show = info->Find("ShowDetails")) {
        // A non-boolean ShowDetails keeps whatever value was set before.
        if (const auto* flag = script::TryCast<script::TSLBoolean>(show)) show_details_ = flag->Value();
        else warn("ShowDetails is not a boolean");
    }
    const script::TSLObject* widths = info->Find("WidthsArray");
    // Missing WidthsArray returns quietly; ShowDetails has already been applied.
    if (!widths) return;
    const auto* array = script::TryCast<script::TSLArray>(widths);
    if (!array) return warn("WidthsArray is not an array");
    for (int32_t i = 0; i < array->GetCount(); ++i) {
        // Only the first eleven entries are used; at the twelfth, one warning is logged and
        // reading stops.
        if (i >= kParameterColumnCount) return warn(Format("WidthsArray has more than %d entries", kParameterColumnCount));
        const auto* entry = script::TryCast<script::TSLNamedCollection>(array->GetObjAtIndex(i));
        const auto* width = entry ? (entry->HasName("Width") ? script::TryCast<script::TSLLongint>(entry->GetObjWithName("Width")) : nullptr) : nullptr;
        // An entry that is not a collection, has no integer Width, or lies outside 0..10000 is
        // skipped and its column keeps its current width: entries 80, "x", 120 give widths 80, 50,
        // 120 with the rest at 50.
        if (!width || width->Value() < 0 || width->Value() > 10000) {
            warn(Format("WidthsArray entry %d has no usable Width", i));
            continue;
        }
        widths_[static_cast<size_t>(i)] = static_cast<int>(width->Value());
    }
}

// Indexes 0..10 are valid; anything else raises rather than reading outside the array.
int TParameterManager::GetColumnWidth(int index) const {
    if (index < 0 || index >= kParameterColumnCount)
        throw Exception(Format("%s.GetColumnWidth: column index %d out of bounds", ClassName(), index));
    return widths_[static_cast<size_t>(index)];
}

// Each name may be registered only once, so a second call on the same manager raises at "UInt8".
void RegisterParameterTypes(TParameterManager& manager) {
    manager.RegisterParameterClass(ParameterClassOf<TUInt8Parameter>(), "UInt8");
    manager.RegisterParameterClass(ParameterClassOf<TSInt8Parameter>(), "SInt8");
    manager.RegisterParameterClass(ParameterClassOf<TUInt16Parameter>(), "UInt16");
    manager.RegisterParameterClass(ParameterClassOf<TSInt16Parameter>(), "SInt16");
    manager.RegisterParameterClass(ParameterClassOf<TUInt32Parameter>(), "UInt32");
    manager.RegisterParameterClass(ParameterClassOf<TSInt32Parameter>(), "SInt32");
    manager.RegisterParameterClass(ParameterClassOf<TEnumDir16Parameter>(), "EnumDir16");
    manager.RegisterParameterClass(ParameterClassOf<TEnumDir8Parameter>(), "EnumDir8");
    manager.RegisterParameterClass(ParameterClassOf<TEnumChild16Parameter>(), "EnumChild16");
    manager.RegisterParameterClass(ParameterClassOf<TEnumChild8Parameter>(), "EnumChild8");
    manager.RegisterParameterClass(ParameterClassOf<TDirectoryParameter>(), "Directory");
    manager.RegisterParameterClass(ParameterClassOf<TBoolParameter>(), "Bool");
    manager.RegisterParameterClass(ParameterClassOf<TStringParameter>(), "String");
    manager.RegisterParameterClass(ParameterClassOf<TRadioDir16Parameter>(), "RadioDir16");
    manager.RegisterParameterClass(ParameterClassOf<TRadioChildParameter>(), "RadioChild");
    manager.RegisterParameterClass(ParameterClassOf<TClassDirParameter>(), "ClassDir");
    manager.RegisterParameterClass(ParameterClassOf<TRadioDirBitParameter>(), "RadioDirBit");
    manager.RegisterParameterClass(ParameterClassOf<TRadioChildBitParameter>(), "RadioChildBit");
    manager.RegisterParameterClass(ParameterClassOf<TCapDirParameter>(), "CapDir");
}

}  // namespace tarvik::params
