// The logs library's row in the start-up's subsystem list.
#pragma once

#include "devices/subsystem.h"

namespace tarvik::logs {

// The "ErrorsService" and "MessagesService" kinds.
extern const devices::TSubsystem kSubsystem;

}  // namespace tarvik::logs
