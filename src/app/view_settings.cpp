// Reading and writing the view settings with their fallbacks.
#include "app/view_settings.h"

#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "script/objects/typed_access.h"

namespace tarvik::app {

using namespace tarvik::script;

int StrToUnitSystem(std::string_view name) {
    // Exact, case-sensitive comparison: "metric" is not found.
    for (int i = 0; i < 4; ++i)
        if (name == kUnitSystemNames[i]) return i;
    throw Exception(Format("StrToUnitSystem: unit system with ID '%s' not found", name));
}

std::string UnitSystemToStr(int index) {
    // The message names StrToUnitSystem here too.
    if (index < 0 || index > 3) throw Exception(Format("StrToUnitSystem: unit system with ID '%d' not found", index));
    return kUnitSystemNames[index];
}

void WarnConfig(std::vector<std::string>& warnings, std::string text) {
    debuglog::LogWarning(text);
    warnings.push_back(std::move(text));
}

namespace {

// The string under name, or nullptr when it is missing or no string.
const TSLString* StringAt(const TSLDictionary& dict, std::string_view name) {
    return TryCast<TSLString>(dict.Find(name));
}

std::string DisplayMode(TSLDictionary& dict, std::string_view name, std::vector<std::string>& warnings) {
    const TSLString* value = StringAt(dict, name);
    // Repaired in the dictionary without a warning, so a later write-back keeps the key.
    if (!value) {  // missing: a value of another kind was healed when the file was loaded
        SetStr(dict, name, "HEX");
        return "HEX";
    }
    // A wrong value is not overwritten here; it stays in the dictionary until WriteViewSettings
    // replaces it.
    if (value->Text() != "HEX" && value->Text() != "DEC") {
        WarnConfig(warnings, Format("ViewConfig: %s '%s' is neither \"HEX\" nor \"DEC\"; \"HEX\" is used", name, value->Text()));
        return "HEX";
    }
    return value->Text();
}

}  // namespace

TViewSettings ReadViewSettings(TSLDictionary& view_config, std::vector<std::string>& warnings) {
    // Starts from the defaults, so each fallback below just leaves that field alone.
    TViewSettings s;
    if (const TSLString* language = StringAt(view_config, "Language"))
        s.language = language->Text();
    else
        WarnConfig(warnings, Format("ViewConfig: Language is missing; \"%s\" is used", s.language));

    if (const TSLString* unit = StringAt(view_config, "UnitSystem")) {
        // The exception's message becomes the warning. Example: "Si" gives "ViewConfig:
        // StrToUnitSystem: unit system with ID 'Si' not found; "Metric" is used".
        try {
            s.unit_system = StrToUnitSystem(unit->Text());
        } catch (const Exception& e) {
            WarnConfig(warnings, Format("ViewConfig: %s; \"%s\" is used", e.Message(), kUnitSystemNames[kDefaultUnitSystem]));
        }
    } else {
        WarnConfig(warnings, Format("ViewConfig: UnitSystem is missing; \"%s\" is used", kUnitSystemNames[kDefaultUnitSystem]));
    }

    // A missing InfoSysLanguage is added as "" without a warning.
    if (const TSLString* info = StringAt(view_config, "InfoSysLanguage"))
        s.info_sys_language = info->Text();
    else
        SetStr(view_config, "InfoSysLanguage", "");

    s.upid_disp_mode = DisplayMode(view_config, "UPIDDispMode", warnings);
    s.raw_data_disp_mode = DisplayMode(view_config, "RawDataDispMode", warnings);
    return s;
}

void WriteViewSettings(TSLDictionary& view_config, const TViewSettings& settings) {
    SetStr(view_config, "Language", settings.language);
    // An out-of-range unit_system raises here, after Language has already been written.
    SetStr(view_config, "UnitSystem", UnitSystemToStr(settings.unit_system));
    SetStr(view_config, "InfoSysLanguage", settings.info_sys_language);
    SetStr(view_config, "UPIDDispMode", settings.upid_disp_mode);
    SetStr(view_config, "RawDataDispMode", settings.raw_data_disp_mode);
}

}  // namespace tarvik::app
