// tarvik: the application. Picks the front end (the window system, loaded as a module only when
// windows are wanted, or headless with -NoForm), starts a simulated controller on COM1 for
// -Simulate, and returns the exit status.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/loadable_module.h"
#include "shell/exit_status.h"
#include "shell/gui_module.h"
#include "shell/headless_front_end.h"
#include "sim/wire/pty_runner.h"

namespace {

// Reports a display when any of the three variables is set to a non-empty value, so a variable
// that is set but empty counts as absent.
bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}

// The application with its windows, from the window front end's module.
int RunWindows(int& argc, char** argv, const std::vector<std::string>& args, const std::string& executable,
               const tarvik::shell::TPortPaths& ports) {
    tarvik::shell::TRunGui* run_gui = nullptr;
    try {
        // The module's path is derived from the executable's own path, and its entry point is
        // looked up by name and cast to the front end's run signature; a load or lookup failure
        // arrives as a tarvik::Exception.
        run_gui = reinterpret_cast<tarvik::shell::TRunGui*>(tarvik::platform::LoadModuleSymbol(
            tarvik::shell::GuiModulePath(executable), tarvik::shell::kRunGuiSymbol));
    } catch (const tarvik::Exception& e) {
        std::cerr << "tarvik: cannot load the window front end (-NoForm runs without it): " << e.Message()
                  << std::endl;
        return tarvik::shell::kExitStartupFailed;
    }
    // The full argument list and the simulated port paths are passed on, so the window front end
    // sees the same options as the headless one.
    return run_gui(argc, argv, args, executable, ports, std::cout, std::cerr);
}

}  // namespace

int main(int argc, char** argv) {
    tarvik::platform::IgnoreFileSizeSignal();
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::error_code ec;
    // Resolving /proc/self/exe gives the real executable path even when started through a link or
    // relative path; where it cannot be read, argv[0] is used as given.
    std::string executable = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    if (ec) executable = argv[0];
    try {
        const tarvik::app::TCommandLine options = tarvik::app::ParseCommandLine(args, false);
        const bool no_form = options.HasOption("NoForm");
        // Declared inside the try so the simulator stays alive until the front end returns,
        // keeping its port path valid for the whole run.
        std::optional<tarvik::sim::SimRunner> simulator;
        tarvik::shell::TPortPaths ports;
        if (options.Simulate()) {
            if (!options.PortDevicePath("COM1").empty())
                throw std::runtime_error("tarvik: -Simulate and -COM1: both name the port COM1; give one of them");
            std::vector<std::string> sim_args;
            // A bare -Simulate passes no arguments and leaves the model to the simulator's
            // defaults; -Simulate X becomes {"--model", "X"}.
            if (!options.GetOption("Simulate").empty()) sim_args = {"--model", options.GetOption("Simulate")};
            simulator.emplace(tarvik::sim::ParseSimOptions(sim_args));
            ports.emplace_back("COM1", simulator->Path());
        }
        // -NoForm is checked before the display test, so headless runs work on machines with no
        // display.
        if (no_form) return tarvik::shell::RunHeadless(args, executable, ports, std::cout, std::cerr);
        if (HasDisplay()) return RunWindows(argc, argv, args, executable, ports);
        std::cerr << "tarvik: no display; use -NoForm" << std::endl;
        return tarvik::shell::kExitStartupFailed;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
        return tarvik::shell::kExitStartupFailed;
    }
}
