// The window system's front end as a loadable module: the program loads it only when it opens
// windows, so a headless run never loads the toolkit. Its file, and the one entry it exports.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

#include "shell/application.h"

namespace tarvik::shell {

// Runs the application with its windows until it closes and answers its exit status, or
// kExitStartupFailed when start-up failed (see gui/gui_front_end.h).
using TRunGui = int(int& argc, char** argv, const std::vector<std::string>& args, const std::string& executable,
                    const TPortPaths& extra_ports, std::ostream& out, std::ostream& err);

// The name the module exports its TRunGui under (C linkage).
inline constexpr const char* kRunGuiSymbol = "TarvikRunGui";

// The module of the program file `executable`: "lib/tarvik-gui.so" beside the program's folder,
// as the build lays it out (bin/tarvik, lib/tarvik-gui.so).
inline std::string GuiModulePath(const std::string& executable) {
    const std::filesystem::path program_dir = std::filesystem::path(executable).parent_path();
    return (program_dir / ".." / "lib" / "tarvik-gui.so").lexically_normal().string();
}

}  // namespace tarvik::shell
