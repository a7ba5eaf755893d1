// The device manager and Talk server the device script classes reach.
#include "scriptclasses/device_environment.h"

#include "devices/device_manager.h"
#include "links/server/talk_server.h"
#include "platform/app_context.h"

namespace tarvik::scriptclasses {

// Looked up in the application context on each call. With no device manager this raises the error.
devices::TDeviceManager& ScriptDeviceManager() {
    auto* devices = platform::AppContext().Find<devices::TDeviceManager>();
    if (!devices) throw Exception("TDeviceManager not created!");
    return *devices;
}

links::TTalkServer& ScriptTalkServer() {
    auto* server = platform::AppContext().Find<links::TTalkServer>();
    if (!server) throw Exception("TTalkServer not created!");
    return *server;
}

// Finds the service by device name and service name; errors for a missing device or service come
// from the device manager.
devices::TDeviceService& ScriptDeviceServiceOf(const std::string& device_name, const char* service_name) {
    return ScriptDeviceManager().GetDeviceService(device_name, service_name);
}

}  // namespace tarvik::scriptclasses
