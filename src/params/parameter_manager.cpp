// The registry of parameter types.
#include "params/parameter_manager.h"

#include <algorithm>

#include "params/bool_parameter.h"
#include "params/dir_parameters.h"
#include "params/int_parameters.h"
#include "params/select_parameters.h"
#include "params/string_parameters.h"
#include "platform/text_format.h"

namespace tarvik::params {

namespace {

TParameterManager* g_current = nullptr;

auto FindSlot(const std::vector<std::pair<std::string, TParameterClass>>& registry, const std::string& key) {
    return std::lower_bound(registry.begin(), registry.end(), key,
                            [](const auto& entry, const std::string& k) { return UpperCase(entry.first) < k; });
}

}  // namespace

void TParameterManager::RegisterParameterClass(TParameterClass parameter_class, std::string_view name) {
    const std::string key = UpperCase(name);
    const auto at = FindSlot(registry_, key);
    if (at != registry_.end() && UpperCase(at->first) == key)
        throw Exception(Format("%s.RegisterParameterClass: parameter class with name %s already registered", ClassName(), name));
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
    for (const auto& [name, cls] : registry_) names.push_back(name);
    return names;
}

TParameter& TParameterManager::CreateParameter(std::string_view type_name, TParameterOwner& owner,
                                               const script::TSLNamedCollection* description) const {
    std::unique_ptr<TParameter> parameter = GetParameterClass(type_name)(owner, description);
    const std::string key = parameter->ListKey();
    return owner.AddParameter(key, std::move(parameter));
}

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

TParameterManager* CurrentParameterManager() noexcept { return g_current; }
void SetCurrentParameterManager(TParameterManager* manager) noexcept { g_current = manager; }

}  // namespace tarvik::params
