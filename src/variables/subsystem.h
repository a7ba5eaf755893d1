// The variables library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::variables {

// The variable service kind and the variable manager with its item classes and view settings
// (what it cannot read of them is logged and left at the defaults).
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::variables
