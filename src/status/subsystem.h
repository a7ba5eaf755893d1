// The status library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::status {

// The "StatusService" kind.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::status
