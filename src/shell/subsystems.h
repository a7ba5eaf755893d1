// The subsystem list: every library that brings services, in the order the start-up makes them
// (step 10). A new subsystem is its folder, its layer row and one row here.
#pragma once

#include <span>

#include "devices/subsystem.h"

namespace tarvik::shell {

std::span<const devices::TSubsystem* const> Subsystems();

}  // namespace tarvik::shell
