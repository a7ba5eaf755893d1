// The entry the program calls after loading the window front end as a module.
#include <type_traits>

#include "gui/gui_front_end.h"
#include "shell/gui_module.h"

// Exported with C linkage and default visibility so the module can be looked up by its unmangled
// name. It forwards every argument unchanged to RunGui and returns its result.
extern "C" __attribute__((visibility("default"))) int TarvikRunGui(int& argc, char** argv,
                                                                   const std::vector<std::string>& args,
                                                                   const std::string& executable,
                                                                   const tarvik::shell::TPortPaths& extra_ports,
                                                                   std::ostream& out, std::ostream& err) {
    return tarvik::gui::RunGui(argc, argv, args, executable, extra_ports, out, err);
}

// The build fails if this signature and TRunGui drift apart, instead of the mismatch going
// unnoticed until the call.
static_assert(std::is_same_v<decltype(TarvikRunGui), tarvik::shell::TRunGui>,
              "the module's entry must have the type the program calls it through");
