/*
 * Defines the modules row, whose setup registers the module service with the device manager.
 */
#include "modules/subsystem.h"

#include "modules/module_service.h"

namespace tarvik::modules {

const devices::TSubsystem kSubsystem{"modules", [](devices::TSubsystems& s) { RegisterModuleServices(s.Devices()); }};

}  // namespace tarvik::modules
