// The parameter library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::params {

// The parameter service kind and the parameter manager with its types and display settings.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::params
