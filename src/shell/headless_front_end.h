// The headless front end: the application on the headless UI seams and the headless main loop,
// for -NoForm. Nothing waits for a person: every box and dialog answers at once from its default,
// its text on the error stream.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "shell/application.h"

namespace tarvik::shell {

// Starts the application, runs its main loop until it closes and answers the exit status (see
// exit_status.h); a failed start-up writes its message to `err` and answers kExitStartupFailed.
int RunHeadless(const std::vector<std::string>& args, const std::string& executable, const TPortPaths& extra_ports,
                std::ostream& out, std::ostream& err);

}  // namespace tarvik::shell
