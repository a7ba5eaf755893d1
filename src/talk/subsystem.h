// The Talk library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::talk {

// The Talk service kinds and the Talk interface factory the scripts use.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::talk
