// "ParameterService": a script's service client of a device's parameter service, with the
// procedures of views (prepare, select, execute) as waiting methods and the values of single
// parameters by UPID. The object keeps the device's name and looks the service up on every call.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "devices/service.h"
#include "scriptclasses/native_class.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::params {
class TParameter;
class TParameterService;
}  // namespace tarvik::params

namespace tarvik::scriptclasses {

class TParameterServiceScriptObject {
public:
    static constexpr const char* kClassName = "TParameterServiceScriptObject";

    // The object's states.
    enum TState : uint8_t {
        kNotConnected = 0, kConnected = 1, kRequested = 2, kGranted = 3,
        kUpdatePrepared = 4, kUpdating = 5, kModifyPrepared = 6, kModifying = 7
    };

    explicit TParameterServiceScriptObject(script::TContextInterface&);
    // A procedure the object prepared but did not run is discarded, so that the service is free.
    ~TParameterServiceScriptObject();
    TState State() const noexcept { return state_; }

    void Connect(script::TContextInterface& c);
    void Disconnect(script::TContextInterface& c);
    void PrepareUpdate(script::TContextInterface& c);
    void ExecuteUpdate(script::TContextInterface& c);
    void DiscardUpdate(script::TContextInterface& c);
    void PrepareModify(script::TContextInterface& c);
    void ExecuteModify(script::TContextInterface& c);
    void DiscardModify(script::TContextInterface& c);
    void SelectParameter(script::TContextInterface& c);
    void GetParameterValue(script::TContextInterface& c);
    void SetParameterValue(script::TContextInterface& c);
    void UpdateParameter(script::TContextInterface& c);
    void GetIntValue(script::TContextInterface& c);
    void GetROMValue(script::TContextInterface& c);

private:
    // "<method> isn't allowed in this state" unless the state is `state`.
    void NeedState(TState state, const char* method) const;
    // The connected device's parameter service; before Connect the state error.
    params::TParameterService& Service(const char* method) const;
    // Pops a UPID and selects its parameter: "select parameter before using <method>" for none.
    params::TParameter& PopSelected(script::TContextInterface& c, const char* method);
    // The first and second runs of PrepareUpdate and PrepareModify.
    void Prepare(script::TContextInterface& c, const char* method, bool modify);
    void Execute(script::TContextInterface& c, const char* method, bool modify);
    // The provider served the client, or the service ended its job.
    void Served();
    void JobEnded();
    // Gives the service back: a prepared procedure discarded, the client released.
    void LetGo() noexcept;

    std::string device_;
    devices::TServiceClient client_;
    TState state_ = kNotConnected;
    int32_t selected_ = -1;  // the selected UPID, -1 for none
    TScriptWait wait_;
};

script::TScriptClass& ParameterServiceScriptClass();

}  // namespace tarvik::scriptclasses
