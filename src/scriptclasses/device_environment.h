// What the device script classes reach: the application's device manager and Talk server. The
// start-up sets them once both exist and clears them before either goes; the classes look them
// up on every call, so a script object never keeps a manager or a device that is gone.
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

struct TScriptDeviceEnvironment {
    devices::TDeviceManager* devices = nullptr;
    links::TTalkServer* talkServer = nullptr;
};

// Main thread only, like every script object.
void SetScriptDeviceEnvironment(TScriptDeviceEnvironment environment);
// Raise "TDeviceManager not created!" and "TTalkServer not created!" when unset.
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
