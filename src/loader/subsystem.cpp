/*
 * Gives the loader row a hook that registers its service kind with the devices.
 */
#include "loader/subsystem.h"

#include "loader/loader_service.h"

namespace tarvik::loader {

const devices::TSubsystem kSubsystem{"loader", [](devices::TSubsystems& s) { RegisterLoaderServices(s.Devices()); }};

}  // namespace tarvik::loader
