// -DebugLog:FILE on the command line: the headless debug window that writes the filtered debug
// lines to FILE, or to standard error for "-".
#pragma once

#include <memory>

#include "debuglog/headless_debug_window.h"

namespace tarvik::app {

class TCommandLine;

// The window for the option, attached to the manager; nullptr without the option. A file that
// cannot be opened raises EInOutError naming it.
std::unique_ptr<debuglog::THeadlessDebugWindow> OpenDebugLogWindow(debuglog::TDebugManager& manager,
                                                                   const TCommandLine& command_line);

}  // namespace tarvik::app
