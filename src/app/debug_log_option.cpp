// Opening the headless debug window that -DebugLog asks for.
#include "app/debug_log_option.h"

#include "app/command_line.h"

namespace tarvik::app {

std::unique_ptr<debuglog::THeadlessDebugWindow> OpenDebugLogWindow(debuglog::TDebugManager& manager,
                                                                   const TCommandLine& command_line) {
    const std::string path = command_line.DebugLogPath();
    if (path.empty()) return nullptr;
    return std::make_unique<debuglog::THeadlessDebugWindow>(manager, path);
}

}  // namespace tarvik::app
