// "StatusService": a script's handle on a device's status service. It connects (waiting while
// the service starts), reads the status and its bits and the device's image, waits for the next
// answer, sends the firmware commands and waits for their answers, and installs firmware
// through the service, waiting for the installation's end.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "runtime/observer.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::devices {
class TServiceClient;
}
namespace tarvik::status {
class TStatusService;
}

namespace tarvik::scriptclasses {

class TStatusScriptObject {
public:
    static constexpr const char* kClassName = "TStatusScriptObject";

    explicit TStatusScriptObject(script::TContextInterface&);
    ~TStatusScriptObject();

    void Connect(script::TContextInterface& c);
    void Disconnect(script::TContextInterface& c);
    void GetStatus(script::TContextInterface& c);
    void IsRunning(script::TContextInterface& c);
    void StatusValid(script::TContextInterface& c);
    void GetImage(script::TContextInterface& c);
    void WaitAnswer(script::TContextInterface& c);
    void StartFirmware(script::TContextInterface& c);
    void StopFirmware(script::TContextInterface& c);
    void ResetController(script::TContextInterface& c);
    void InstallFirmware(script::TContextInterface& c);

private:
    // The connected service: "<class>.<method>: not connected" before Connect.
    status::TStatusService& Service(const char* method) const;
    // Sends a command and waits until it was answered or dropped; pushes the status then.
    void Command(script::TContextInterface& c, const char* method, void (status::TStatusService::*send)(),
                 bool (status::TStatusService::*pending)() const noexcept);
    // The run after a wait: forgets it, raises its failure, pushes the status.
    void PushStatusAfterWait(script::TContextInterface& c, const char* method);

    std::string device_;  // empty: not connected
    std::string connecting_device_;
    uint64_t awaited_installation_ = 0;
    std::unique_ptr<devices::TServiceClient> client_;
    TScriptWait wait_;
    runtime::TSubscription watch_;        // after wait_: leaves before what it reaches goes
    runtime::TSubscription start_watch_;  // the device changes Connect waits for
};

script::TScriptClass& StatusScriptClass();

}  // namespace tarvik::scriptclasses
