// Connecting a script object to a device service that may still be starting: a start script runs
// beside the login, so a service it names is often still on its way. The object waits and looks
// again; only a service that failed or that no login is starting is an error.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::devices {
class TDeviceService;
}

namespace tarvik::scriptclasses {

// How often a connecting object looks again at a service that is still starting. A service tells
// only its device when it has started, so the object asks, as start scripts do.
inline constexpr int32_t kServiceStartPollMs = 50;

// True when the service runs; false while it (or its device) is still starting, so the caller
// waits kServiceStartPollMs and asks again. Otherwise fails with
// "<class_name>.Connect: the <what> of '<device>' is not running".
bool ServiceReadyForConnect(const devices::TDeviceService& service, const char* class_name, const char* what,
                            const std::string& device);

}  // namespace tarvik::scriptclasses
