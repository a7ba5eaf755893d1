// TParameterManager: the application-wide registry of parameter types, from the type name a
// module description uses to the class that builds the parameter.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "params/parameter.h"

namespace tarvik::params {

// A parameter type: builds a parameter from its description record (nullptr for the
// configuration root "cfg").
using TParameterClass =
    std::function<std::unique_ptr<TParameter>(TParameterOwner&, const script::TSLNamedCollection* description)>;

template <typename T>
TParameterClass ParameterClassOf() {
    return [](TParameterOwner& owner, const script::TSLNamedCollection* description) -> std::unique_ptr<TParameter> {
        return std::make_unique<T>(owner, description);
    };
}

class TParameterManager {
public:
    TParameterManager() = default;
    TParameterManager(const TParameterManager&) = delete;
    TParameterManager& operator=(const TParameterManager&) = delete;

    const char* ClassName() const { return "TParameterManager"; }

    // Sorted, names compared without regard to case. Raises "%s.RegisterParameterClass:
    // parameter class with name %s already registered" for a known name.
    void RegisterParameterClass(TParameterClass parameter_class, std::string_view name);
    // Raises "%s.GetParameterClass: parameter class with name %s doesn't exist".
    const TParameterClass& GetParameterClass(std::string_view name) const;
    // The registered names, sorted.
    std::vector<std::string> ParameterTypes() const;

    // Builds a parameter of the named type from its description and hands it to the owner's
    // list; any error of the type or the description is raised and nothing is added.
    TParameter& CreateParameter(std::string_view type_name, TParameterOwner& owner,
                                const script::TSLNamedCollection* description) const;

private:
    std::vector<std::pair<std::string, TParameterClass>> registry_;  // sorted by folded name
};

// Registers the nineteen types in the start-up's order: "UInt8", "SInt8", "UInt16", "SInt16",
// "UInt32", "SInt32", "EnumDir16", "EnumDir8", "EnumChild16", "EnumChild8", "Directory", "Bool",
// "String", "RadioDir16", "RadioChild", "ClassDir", "RadioDirBit", "RadioChildBit", "CapDir".
void RegisterParameterTypes(TParameterManager& manager);

// The application's parameter manager while one is installed (the start-up installs it).
TParameterManager* CurrentParameterManager() noexcept;
void SetCurrentParameterManager(TParameterManager* manager) noexcept;

}  // namespace tarvik::params
