// The five view settings of the view configuration's ViewConfig section: how they are read at
// start (every missing or misspelled value falls back to its default with a logged warning, so
// a hand-edited file never stops start-up) and written back.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::app {

// Unit systems by index; exact spelling and case.
inline constexpr const char* kUnitSystemNames[] = {"SI", "Metric", "English", "Imperial"};
inline constexpr int kDefaultUnitSystem = 1;

// The index of a unit system name; raises "StrToUnitSystem: unit system with ID '<text>' not
// found" for any other text (another case included).
int StrToUnitSystem(std::string_view name);
// The name of an index 0..3; raises the same error with the number otherwise.
std::string UnitSystemToStr(int index);

struct TViewSettings {
    std::string language = "English";
    int unit_system = kDefaultUnitSystem;
    std::string info_sys_language;
    std::string upid_disp_mode = "HEX";
    std::string raw_data_disp_mode = "HEX";
    bool operator==(const TViewSettings&) const = default;
};

// Logs a fallback taken while reading the view configuration and appends it to warnings.
void WarnConfig(std::vector<std::string>& warnings, std::string text);

// Reads the settings from a section whose keys hold their kinds (TConfiguration heals a value
// of another kind when it loads the file). A missing InfoSysLanguage is added as "", a missing
// display mode as "HEX"; a Language or UnitSystem that is missing, and a unit system or display
// mode that is not one of its exact names, give the default. Each fallback appends a warning to
// warnings and logs it.
TViewSettings ReadViewSettings(script::TSLDictionary& view_config, std::vector<std::string>& warnings);
// Writes all five values into the section (creating missing keys).
void WriteViewSettings(script::TSLDictionary& view_config, const TViewSettings& settings);

}  // namespace tarvik::app
