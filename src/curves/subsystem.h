// The curves library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::curves {

// The curve manager, with the curve types and wizards read from the definition files, and the
// data object type list with the curve class.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::curves
