// The loader library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::loader {

// The loader service kind.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::loader
