// The module service's environment.
#include "modules/module_environment.h"

#include "app/language_manager.h"
#include "talk/talk_process.h"

namespace tarvik::modules {
namespace {
TModuleEnvironment& Environment() {
    static auto* environment = new TModuleEnvironment;
    return *environment;
}
}  // namespace

void SetModuleEnvironment(TModuleEnvironment environment) { Environment() = std::move(environment); }
const TModuleEnvironment& ModuleEnvironment() { return Environment(); }

std::string LanguageText(std::string_view key, const std::vector<std::string>& values) {
    const TModuleEnvironment& e = Environment();
    if (!e.Languages) return "";
    const std::string language = e.Language ? e.Language() : std::string(app::TLanguageManager::kFallbackLanguage);
    return e.Languages->GetText(key, language, values);
}

std::string UpdateText() {
    return "Please update " + Environment().ProgramName + " available from " + talk::HomePage() + ".";
}

}  // namespace tarvik::modules
