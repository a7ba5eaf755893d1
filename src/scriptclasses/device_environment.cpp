// The device manager and Talk server the device script classes reach.
#include "scriptclasses/device_environment.h"

#include "devices/device_manager.h"

namespace tarvik::scriptclasses {

namespace {
TScriptDeviceEnvironment g_environment;
}

void SetScriptDeviceEnvironment(TScriptDeviceEnvironment environment) { g_environment = environment; }

devices::TDeviceManager& ScriptDeviceManager() {
    if (!g_environment.devices) throw Exception("TDeviceManager not created!");
    return *g_environment.devices;
}

links::TTalkServer& ScriptTalkServer() {
    if (!g_environment.talkServer) throw Exception("TTalkServer not created!");
    return *g_environment.talkServer;
}

devices::TDeviceService& ScriptDeviceServiceOf(const std::string& device_name, const char* service_name) {
    return ScriptDeviceManager().GetDeviceService(device_name, service_name);
}

}  // namespace tarvik::scriptclasses
