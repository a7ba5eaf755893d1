// The simulated controller's side of the module descriptions (*.IN2): finding a module's file
// below the firmware folder and taking from its ParameterArray what the controller holds for
// each UPID, through the simulator's own type table.
#pragma once

#include <string>
#include <vector>

#include "sim/controller/model.h"

namespace tarvik::sim {

// The first file named `name` (case ignored) below `dir`, each folder's entries walked in name
// order; "" when there is none.
std::string FindDescriptionFile(const std::string& dir, const std::string& name);

// The values of the description's parameters that fit the 16-bit UPID space, in file order: RAM
// and ROM both hold the default. Raises tarvik::Exception "<file>: <reason>" for a file it cannot
// read or a record it cannot use.
std::vector<SimParameter> ReadDescriptionParameters(const std::string& path);

}  // namespace tarvik::sim
