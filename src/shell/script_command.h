// "Install &Firmware ...": a script the user chose runs in a new script task, in the script's
// own folder (as a -Script start script does), under the debugger when asked; the last chosen
// script can run again without choosing. A script that cannot be read, and a failure of the
// script, are shown in an error box; the task frees itself when it has ended.
#pragma once

#include <string>

namespace tarvik::shell {

class TScriptCommand {
public:
    // Runs `path` and remembers it; false when it could not be started (the box was shown).
    bool Run(const std::string& path, bool debug);
    // Runs the last script again; false when there is none or it could not be started.
    bool RunLast(bool debug);
    const std::string& LastScript() const noexcept { return last_; }

private:
    std::string last_;
};

}  // namespace tarvik::shell
