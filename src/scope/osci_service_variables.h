// Where the oscilloscope service resolves the variables of its channels and triggers: the
// sections of the device's variable service.
#pragma once

#include <memory>

#include "scope/fitting.h"

namespace tarvik::devices {
class TDevice;
}

namespace tarvik::scope {

// A lookup over the sections of the device's variable service, read afresh at each lookup; it
// resolves nothing when the device has no variable service.
std::unique_ptr<TOsciVariableLookup> NewVariableLookup(devices::TDevice& device);

}  // namespace tarvik::scope
