// Connecting a script object to a device service that may still be starting: a start script runs
// beside the login, so a service it names is often still on its way. The object waits and looks
// again; only a service that failed or that no login is starting is an error.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/observer.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::devices {
class TDeviceService;
}

namespace tarvik::scriptclasses {

// True when the service runs; false while it (or its device) is still starting, so the caller
// waits with WaitForDeviceChange and asks again. Otherwise fails with
// "<class_name>.Connect: the <what> of '<device>' is not running".
bool ServiceReadyForConnect(const devices::TDeviceService& service, const char* class_name, const char* what,
                            const std::string& device);

// Makes the method wait, as `phase`, until the device manager next tells of a change of its
// devices or their services (`watch` keeps the subscription); the method then runs again and
// looks once more. A device deleted meanwhile is such a change.
void WaitForDeviceChange(TContextInterface& context, TScriptWait& wait, runtime::TSubscription& watch, int32_t phase);

}  // namespace tarvik::scriptclasses
