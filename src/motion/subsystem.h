// The motion library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::motion {

// Makes the control panel manager and reads the motion command list.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::motion
