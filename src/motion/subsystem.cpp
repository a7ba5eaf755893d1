/*
 * Registers the "motion" subsystem, whose start-up callback provides a control panel manager and
 * loads it from the module's program directory, else the platform's.
 */
#include "motion/subsystem.h"

#include "modules/module_environment.h"
#include "motion/control_panel_manager.h"
#include "platform/files.h"

namespace tarvik::motion {

const devices::TSubsystem kSubsystem{"motion", [](devices::TSubsystems& s) {
    std::string program_dir = modules::ModuleEnvironment().ProgramDir;
    if (program_dir.empty()) program_dir = platform::ProgramDir();
    s.Provide(std::make_unique<TControlPanelManager>()).Load(program_dir);
}};

}  // namespace tarvik::motion
