// "Device": binds a script object to a device of the device manager by its name, creates and
// destroys devices (both wait for the device's services), waits until a device is ready for
// scripts, and lists devices, ports and services.
#pragma once

#include <memory>
#include <string>

#include "runtime/observer.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::devices {
class TDevice;
}

namespace tarvik::scriptclasses {

class TDeviceScriptObject {
public:
    static constexpr const char* kClassName = "TDeviceScriptObject";

    explicit TDeviceScriptObject(script::TContextInterface&) {}

    void CreateDevice(script::TContextInterface& c);
    void DestroyDevice(script::TContextInterface& c);
    void AssignDevice(script::TContextInterface& c);
    void GetDeviceVar(script::TContextInterface& c);
    void GetServiceVar(script::TContextInterface& c);
    void GetDeviceCount(script::TContextInterface& c);
    void GetDeviceNames(script::TContextInterface& c);
    void GetPortCount(script::TContextInterface& c);
    void GetPortNames(script::TContextInterface& c);
    void GetServiceCount(script::TContextInterface& c);
    void GetServiceNames(script::TContextInterface& c);
    void GetPortType(script::TContextInterface& c);
    void WaitReady(script::TContextInterface& c);

private:
    // The assigned device, looked up by its name: "Device not assigend" when none is, the
    // manager's error when it is gone.
    devices::TDevice& Assigned() const;

    // Where WaitReady's device stands: a failure text, or empty when ready or still to come.
    enum class TReadiness : uint8_t { Pending, Ready, Failed };
    TReadiness Readiness(std::string& failure);

    std::string device_;  // empty: not assigned
    // WaitReady: the device waited for (empty: the first one to appear), whether it was seen
    // (it is gone when missing afterwards), the time-out, and the watch on the devices' states.
    std::string awaited_;
    bool awaited_seen_ = false;
    int32_t ready_limit_ms_ = 0;
    runtime::TSubscription ready_watch_;
    TScriptWait wait_;
    // Completions of device sequences hold it weakly: the object may go first.
    std::shared_ptr<TDeviceScriptObject*> self_ = std::make_shared<TDeviceScriptObject*>(this);
};

script::TScriptClass& DeviceScriptClass();

}  // namespace tarvik::scriptclasses
