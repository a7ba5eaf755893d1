/*
 * Registers the two log service kinds with the device manager when the "logs" subsystem starts.
 */
#include "logs/subsystem.h"

#include "devices/device_manager.h"
#include "logs/log_services.h"

namespace tarvik::logs {

const devices::TSubsystem kSubsystem{"logs", [](devices::TSubsystems& s) { RegisterLogServices(s.Devices()); }};

}  // namespace tarvik::logs
