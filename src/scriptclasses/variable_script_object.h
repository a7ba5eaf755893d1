// "VariableService": a script's client of a device's variable service. It makes user sections
// and address items, sets display modes, reads and writes items in cycles of the service (each
// a waiting method) and answers their display text, error bit and description. Items are found
// by name over all sections, UPID items by their decimal UPID (an integer operand counts as its
// decimal text). The object keeps the device's name and looks the service up on every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devices/service.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::variables {
class TVarItem;
class TVariableService;
class TVariableViewSource;
}  // namespace tarvik::variables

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
    // Read and Write: the cycle asked for through the object's client of the service.
    void RunCycle(script::TContextInterface& c, const char* method, variables::TVarItem& item,
                  std::vector<uint8_t> written);
    void Served(devices::TServiceClient& client);

    std::string device_;  // empty: not connected
    std::string connecting_device_;  // Connect's device while its service starts
    devices::TServiceClient client_;
    std::unique_ptr<variables::TVariableViewSource> source_;
    // The cycle asked for: its item (and the bytes a write sends), and why it could not run.
    std::string item_name_;
    std::vector<uint8_t> written_;
    bool write_ = false;
    std::string failure_;
    TScriptWait wait_;
    // What a cycle's completion asks whether the object still exists.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

script::TScriptClass& VariableScriptClass();

}  // namespace tarvik::scriptclasses
