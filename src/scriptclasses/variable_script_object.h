// "VariableService": a script's client of a device's variable service. It makes user sections
// and address items, sets display modes, reads and writes items in cycles of the service (each
// a waiting method) and answers their display text, error bit and description. Items are found
// by name over all sections, UPID items by their decimal UPID (an integer operand counts as its
// decimal text). The object keeps the device's name and looks the service up on every call; its
// cycles go through the service's client queue (Read and Write of the service).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/service.h"
#include "scriptclasses/native_class.h"
#include "runtime/observer.h"
#include "scriptclasses/script_wait.h"
#include "variables/variable_service.h"

namespace tarvik::scriptclasses {

class TVariableScriptObject {
public:
    static constexpr const char* kClassName = "TVariableScriptObject";

    explicit TVariableScriptObject(script::TContextInterface&);
    ~TVariableScriptObject();

    void Connect(script::TContextInterface& c);
    void Disconnect(script::TContextInterface& c);
    void CreateSection(script::TContextInterface& c);
    void AddItem(script::TContextInterface& c);
    void SetDisplayMode(script::TContextInterface& c);
    void Read(script::TContextInterface& c);
    void Write(script::TContextInterface& c);
    void GetValue(script::TContextInterface& c);
    void GetError(script::TContextInterface& c);
    void Describe(script::TContextInterface& c);

private:
    // The connected device's service: "<class>.<method>: not connected" before Connect.
    variables::TVariableService& Service(const char* method) const;
    // Pops an item's name (or UPID): "<class>.<method>: variable '<name>' not found".
    variables::TVarItem& PopItem(script::TContextInterface& c, const char* method);
    // Read's and Write's second run: raises what ended the wait, or that the item went while
    // its request waited for its turn.
    bool CycleEnded(script::TContextInterface& c);
    // What the service calls when the cycle ended; nothing once the object is gone.
    variables::TVariableService::TCycleDone CycleDone();

    std::string device_;  // empty: not connected
    std::string connecting_device_;  // Connect's device while its service starts
    // Connected to the service's provider to learn that the device went.
    devices::TServiceClient client_;
    std::string item_name_;  // the item of the Read or Write waiting
    TScriptWait wait_;
    runtime::TSubscription start_watch_;  // Connect waiting while the service starts
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

script::TScriptClass& VariableScriptClass();

}  // namespace tarvik::scriptclasses
