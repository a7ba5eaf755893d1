// The module service's environment.
#include "modules/module_environment.h"

#include "app/language_manager.h"
#include "platform/app_context.h"
#include "talk/talk_process.h"

namespace tarvik::modules {
// Hands back the environment found in the application context, or a function-local empty one, so
// callers always get a reference. With the empty one, ProgramName, ProgramDir and LogDir are ""
// and there is no language table.
const TModuleEnvironment& ModuleEnvironment() {
    static const TModuleEnvironment none;
    const TModuleEnvironment* environment = platform::AppContext().Find<TModuleEnvironment>();
    return environment ? *environment : none;
}

std::string LanguageText(std::string_view key, const std::vector<std::string>& values) {
    const TModuleEnvironment& e = ModuleEnvironment();
    if (!e.Languages) return "";
    // Without a Language function, the language manager's fallback language is used.
    const std::string language = e.Language ? e.Language() : std::string(app::TLanguageManager::kFallbackLanguage);
    return e.Languages->GetText(key, language, values);
}

std::string UpdateText() {
    return "Please update " + ModuleEnvironment().ProgramName + " available from " + talk::HomePage() + ".";
}

}  // namespace tarvik::modules
