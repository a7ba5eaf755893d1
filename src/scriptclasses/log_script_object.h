// "ErrorsService" and "MessagesService": a script's handle on a device's error or message log. It
// connects to the device's service (waiting while it starts; while connected the service polls
// the controller time), reads the log and waits for that read's end, clears it, hands out the
// entries as dictionaries and the controller time, and saves the log as text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logs/log_geometry.h"
#include "runtime/observer.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::devices {
class TServiceClient;
}
namespace tarvik::logs {
class TLogService;
}

namespace tarvik::scriptclasses {

class TLogScriptObject {
public:
    static constexpr const char* kClassName = "TLogScriptObject";

    TLogScriptObject(script::TContextInterface&, intptr_t kind);
    ~TLogScriptObject();

    void Connect(script::TContextInterface& c);
    void Disconnect(script::TContextInterface& c);
    void Read(script::TContextInterface& c);
    void Clear(script::TContextInterface& c);
    void Count(script::TContextInterface& c);
    void GetEntry(script::TContextInterface& c);
    void GetTime(script::TContextInterface& c);
    void SaveText(script::TContextInterface& c);
    // Errors only.
    void WriteReference(script::TContextInterface& c);

private:
    const char* ServiceName() const;
    // The connected service: "<class>.<method>: not connected" before Connect.
    logs::TLogService& Service(const char* method) const;

    logs::TLogKind kind_;
    std::string device_;  // empty: not connected
    std::string connecting_device_;
    uint64_t awaited_read_ = 0;
    std::unique_ptr<devices::TServiceClient> client_;
    TScriptWait wait_;
    runtime::TSubscription watch_;  // after wait_: leaves before what it reaches goes
    runtime::TSubscription start_watch_;  // the device changes Connect waits for
};

script::TScriptClass& ErrorsScriptClass();
script::TScriptClass& MessagesScriptClass();

}  // namespace tarvik::scriptclasses
