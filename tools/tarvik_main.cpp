// tarvik: the application. Picks the front end (the window system, or headless with -NoForm),
// starts a simulated controller on COM1 for -Simulate, and returns the exit status.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "pty_runner.h"
#include "shell/exit_status.h"
#include "shell/headless_front_end.h"
#ifdef TARVIK_WITH_GUI
#include "gui/gui_front_end.h"
#endif

namespace {

#ifdef TARVIK_WITH_GUI
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    std::string executable = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) executable = argv[0];
    try {
        const tarvik::app::TCommandLine options = tarvik::app::ParseCommandLine(args, false);
        const bool no_form = options.HasOption("NoForm");
        std::optional<tarvik::sim::SimRunner> simulator;
        tarvik::shell::TPortPaths ports;
        if (options.Simulate()) {
            if (!options.PortDevicePath("COM1").empty())
                throw std::runtime_error("tarvik: -Simulate and -COM1: both name the port COM1; give one of them");
            std::vector<std::string> sim_args;
            if (!options.GetOption("Simulate").empty()) sim_args = {"--model", options.GetOption("Simulate")};
            simulator.emplace(tarvik::sim::ParseSimOptions(sim_args));
            ports.emplace_back("COM1", simulator->Path());
        }
        if (no_form) return tarvik::shell::RunHeadless(args, executable, ports, std::cout, std::cerr);
#ifdef TARVIK_WITH_GUI
        if (HasDisplay()) return tarvik::gui::RunGui(argc, argv, args, executable, ports, std::cout, std::cerr);
#endif
        std::cerr << "tarvik: no display; use -NoForm" << std::endl;
        return tarvik::shell::kExitStartupFailed;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return tarvik::shell::kExitStartupFailed;
    }
}
