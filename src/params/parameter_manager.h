// TParameterManager: the application-wide registry of parameter types, from the type name a
// module description uses to the class that builds the parameter, and the display settings and
// view factory of the parameter views.
#pragma once

#include <array>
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

// The columns of a parameter view and their default width.
inline constexpr int kParameterColumnCount = 11;
inline constexpr int kDefaultColumnWidth = 50;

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

    // The display settings from the main configuration's optional "Parameter\DisplayInfo":
    // ShowDetails (boolean) and WidthsArray (dictionaries with Width, for columns 0, 1, ... in
    // order). A missing section or key keeps the defaults; a value of the wrong kind, a negative
    // width or a twelfth entry is logged as a warning and left out, so a hand-edited file never
    // stops start-up.
    void ReadDisplaySettings(const script::TSLDictionary& main_configuration);
    bool ShowDetails() const noexcept { return show_details_; }
    void SetShowDetails(bool show) noexcept { show_details_ = show; }
    // The width of a column 0..10; raises "%s.GetColumnWidth: column index %d out of bounds".
    int GetColumnWidth(int index) const;

private:
    std::vector<std::pair<std::string, TParameterClass>> registry_;  // sorted by folded name
    bool show_details_ = false;
    std::array<int, kParameterColumnCount> widths_ = DefaultWidths();

    static constexpr std::array<int, kParameterColumnCount> DefaultWidths() {
        std::array<int, kParameterColumnCount> widths{};
        widths.fill(kDefaultColumnWidth);
        return widths;
    }
};

// Registers the nineteen types in the start-up's order: "UInt8", "SInt8", "UInt16", "SInt16",
// "UInt32", "SInt32", "EnumDir16", "EnumDir8", "EnumChild16", "EnumChild8", "Directory", "Bool",
// "String", "RadioDir16", "RadioChild", "ClassDir", "RadioDirBit", "RadioChildBit", "CapDir".
void RegisterParameterTypes(TParameterManager& manager);

}  // namespace tarvik::params
