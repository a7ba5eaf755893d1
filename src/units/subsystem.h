// The units library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::units {

// The unit manager with the units table (its errors are shown and start-up goes on) and the unit
// and drive service kinds.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::units
