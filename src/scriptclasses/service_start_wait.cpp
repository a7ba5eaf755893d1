/*
 * Decides whether a Connect may go on against a device service and, when not yet, parks the script
 * method until the device manager reports a change. The two work as a pair: a false answer is
 * followed by WaitForDeviceChange, and the rerun asks again.
 */
#include "scriptclasses/service_start_wait.h"

#include "devices/device.h"
#include "devices/device_manager.h"
#include "devices/device_service.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"

namespace tarvik::scriptclasses {

bool ServiceReadyForConnect(const devices::TDeviceService& service, const char* class_name, const char* what,
                            const std::string& device) {
    using devices::TServiceState;
    if (service.State() == TServiceState::Started) return true;
    // A service in Error fails at once, even while its device is still starting.
    const bool starting = service.State() == TServiceState::Starting ||
                          (service.State() != TServiceState::Error &&
                           service.Device().State() == devices::TDeviceState::Starting);
    if (!starting) throw Exception(Format("%s.Connect: the %s of '%s' is not running", class_name, what, device));
    return false;
}

void WaitForDeviceChange(TContextInterface& context, TScriptWait& wait, runtime::TSubscription& watch, int32_t phase) {
    watch = ScriptDeviceManager().DeviceStatesChanged.Subscribe([&wait] { wait.Continue(); });
    wait.Begin(context, [] {}, phase);
}

}  // namespace tarvik::scriptclasses
