// The oscilloscope library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::scope {

// The oscilloscope service kind, its data interface, and the oscilloscope manager with the
// "Oscilloscope" section's default settings.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::scope
