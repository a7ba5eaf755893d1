// The window system's front end: the application on the Qt implementations of the UI seams,
// driven by Qt's event loop.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "shell/application.h"

namespace tarvik::gui {

// Runs the application with its windows until it closes; answers its exit status. A failed
// start-up is shown in a message box and answers kExitStartupFailed.
int RunGui(int& argc, char** argv, const std::vector<std::string>& args, const std::string& executable,
           const shell::TPortPaths& extra_ports, std::ostream& out, std::ostream& err);

}  // namespace tarvik::gui
