// What the device script classes reach: the application's device manager and Talk server, from
// the application context. The classes look them up on every call, so a script object never
// keeps a manager or a device that is gone.
#pragma once

#include <string>

#include "devices/device_service.h"
#include "platform/exception.h"

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::links {
class TTalkServer;
}

namespace tarvik::scriptclasses {

// Raise "TDeviceManager not created!" and "TTalkServer not created!" when there is none.
devices::TDeviceManager& ScriptDeviceManager();
links::TTalkServer& ScriptTalkServer();

// The device's service of that name as the class T; the device manager's errors for a missing
// device or service, the invalid cast for a service of another class.
devices::TDeviceService& ScriptDeviceServiceOf(const std::string& device_name, const char* service_name);
template <typename T>
T& ScriptDeviceService(const std::string& device_name, const char* service_name) {
    auto* service = dynamic_cast<T*>(&ScriptDeviceServiceOf(device_name, service_name));
    if (!service) throw EInvalidCast();
    return *service;
}
}  // namespace tarvik::scriptclasses
