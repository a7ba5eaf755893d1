// What the module service needs from the application around it: the program's name, where its
// Firmware folder and its log folder are, and the language table with the user's language. The
// start-up puts it in the application context; tests put their own.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::app {
class TLanguageManager;
}

namespace tarvik::modules {

struct TModuleEnvironment {
    std::string ProgramName;
    // The program directory (native, with a trailing "/"); its Firmware folder holds the
    // module descriptions.
    std::string ProgramDir;
    // Where import logs go (native, with a trailing "/"); "" when nowhere.
    std::string LogDir;
    const app::TLanguageManager* Languages = nullptr;
    // The language the user reads.
    std::function<std::string()> Language;
};

// The environment in the application context; an empty one when there is none.
const TModuleEnvironment& ModuleEnvironment();

// The language table's text for `key` in the user's language ("" without a table), with the
// values put in its "%s" places.
std::string LanguageText(std::string_view key, const std::vector<std::string>& values = {});

// "Please update " + ProgramName + " available from " + the home page + ".".
std::string UpdateText();

}  // namespace tarvik::modules
