// TVariableManager: the process-wide registry of variable item classes (a sorted name list whose
// lookups ignore case, each name a factory of its item class) and the variable views' settings.
// The main header of the variables library (tarvik_variables), which also holds the items
// (var_item.h), sections (dir_item.h), type codes (var_types.h), TvkFloat (tvk_float.h) and the
// address text form (var_address.h). It uses the parameters library (value formats), the units
// (device units for SCALED texts) and the script objects (description dictionaries); the
// service that reads and writes the values is not here.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/objects/dictionary.h"
#include "variables/var_item.h"

namespace tarvik::variables {

// The views' settings from the "DisplayInfo" dictionary.
struct TVariableViewSettings {
    static constexpr int kColumns = 7;
    bool showDetails = false;
    std::array<int32_t, kColumns> widths{50, 50, 50, 50, 50, 50, 50};
};

class TVariableManager {
public:
    using TFactory = std::function<std::unique_ptr<TVarItem>(std::string name, TAddressing addressing)>;

    TVariableManager() = default;
    TVariableManager(const TVariableManager&) = delete;
    TVariableManager& operator=(const TVariableManager&) = delete;

    const char* ClassName() const { return "TVariableManager"; }

    // A name registered twice raises "TVariableManager.RegisterClass: variable class '<name>'
    // already registered".
    void RegisterClass(std::string name, TFactory factory);
    // Sorted by name.
    std::vector<std::string> ClassNames() const;
    bool HasClass(std::string_view name) const;
    // An item of the class; an unknown class raises "TVariableManager.CreateItem: variable class
    // '<name>' not registered".
    std::unique_ptr<TVarItem> CreateItem(std::string_view class_name, std::string name, TAddressing addressing) const;

    // Reads "DisplayInfo" of the configuration's Variable section (either may be missing):
    // "ShowDetails" and the "Width" of each dictionary of "WidthsArray", for the columns in order.
    // Values of the wrong kind, and entries beyond the seventh, are skipped with a warning.
    std::vector<std::string> ReadViewSettings(const script::TSLNamedCollection* section);
    const TVariableViewSettings& ViewSettings() const noexcept { return view_; }

private:
    struct Entry {
        std::string name;
        TFactory factory;
    };
    const Entry* Find(std::string_view name) const;
    std::vector<Entry> classes_;  // sorted by folded name
    TVariableViewSettings view_;
};

// Registers the fourteen classes: "UInt8", "SInt8", "UInt16", "SInt16", "UInt32", "SInt32",
// "UInt48", "SInt48", "Bool", "Bool16", "String", "TvkFloat", "EnumDir16", "EnumDir8".
void RegisterVariableClasses(TVariableManager& manager);

}  // namespace tarvik::variables
