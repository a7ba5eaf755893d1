// The modules library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::modules {

// The module service kind.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::modules
