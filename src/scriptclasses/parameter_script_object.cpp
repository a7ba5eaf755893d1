// The native object of the "ParameterService" script class.
#include "scriptclasses/parameter_script_object.h"

#include "params/parameter.h"
#include "params/parameter_service.h"
#include "values/value_text.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "units/unit_manager.h"

namespace tarvik::scriptclasses {

namespace {
using script::TContextInterface;

// The phase of a waiting procedure's second run.
constexpr int32_t kSecondRun = 1;

// Values are read and written as text in the unit system that units::CurrentUnitSystem answers
// when given SI.
units::TUnitSystem CurrentUnitSystem() { return units::CurrentUnitSystem(units::TUnitSystem::SI); }
}  // namespace

TParameterServiceScriptObject::TParameterServiceScriptObject(TContextInterface&) {
    // These client events drive the waiting procedures. A serve either grants Prepare's request or
    // ends a job, and a notification ends a job; both continue the script's wait through wait_.
    client_.OnServe = [this](devices::TServiceClient&) { Served(); };
    client_.OnNotify = [this](devices::TServiceClient&, devices::TDeviceService*) { JobEnded(); };
    // The device (and its service) deleted: a request or job still waiting would never end, so it
    // fails, and the object is no longer connected.
    client_.OnProviderGone = [this](devices::TServiceClient&) {
        // The name is copied before device_ is cleared because ServiceGone puts it in its message.
        // A method waiting in wait_ then raises "<class>.<method>: the parameter service of
        // '<device>' is gone" on its second run.
        const std::string device = device_;
        device_.clear();
        selected_ = -1;
        state_ = kNotConnected;
        wait_.ServiceGone(kClassName, "parameter service", device);
    };
}

TParameterServiceScriptObject::~TParameterServiceScriptObject() {
    // Cleared so that no provider-gone event runs this handler, which writes members and wait_,
    // while the object is being destroyed.
    client_.OnProviderGone = nullptr;
    LetGo();
}

void TParameterServiceScriptObject::LetGo() noexcept {
    // States below kGranted hold nothing. kUpdating and kModifying have a job running, so those
    // states return untouched; only a granted or prepared state is given back.
    if (state_ < kGranted || state_ == kUpdating || state_ == kModifying) return;
    try {
        // The service is looked up again by device name. If the device is gone, this throws, the
        // catch swallows it, and the state still ends as kConnected.
        params::TParameterService& service = ScriptDeviceService<params::TParameterService>(device_, "ParameterService");
        // Only the procedure that the state records is discarded, and this happens before the
        // grant is released.
        if (state_ == kUpdatePrepared) service.DiscardUpdate(&client_);
        if (state_ == kModifyPrepared) service.DiscardModify(&client_);
        client_.Release();
    } catch (const std::exception&) {
        // The device or its service is gone, and with it what the object held.
    }
    state_ = kConnected;
}

script::TScriptClass& ParameterServiceScriptClass() {
    using T = TParameterServiceScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},
        {"Disconnect", CallMember<T, &T::Disconnect>},
        {"PrepareUpdate", CallMember<T, &T::PrepareUpdate>},
        {"ExecuteUpdate", CallMember<T, &T::ExecuteUpdate>},
        {"DiscardUpdate", CallMember<T, &T::DiscardUpdate>},
        {"PrepareModify", CallMember<T, &T::PrepareModify>},
        {"ExecuteModify", CallMember<T, &T::ExecuteModify>},
        {"DiscardModify", CallMember<T, &T::DiscardModify>},
        {"SelectParameter", CallMember<T, &T::SelectParameter>},
        {"GetParameterValue", CallMember<T, &T::GetParameterValue>},
        {"SetParameterValue", CallMember<T, &T::SetParameterValue>},
        {"UpdateParameter", CallMember<T, &T::UpdateParameter>},
        {"GetIntValue", CallMember<T, &T::GetIntValue>},
        {"GetROMValue", CallMember<T, &T::GetROMValue>},
    };
    // The class is built on the first call and never deleted, so every later call returns the same
    // instance.
    static auto* cls = new TNativeScriptClass<T>("TParameterServiceScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

void TParameterServiceScriptObject::NeedState(TState state, const char* method) const {
    // The state must match exactly. For example, ExecuteUpdate in kModifyPrepared (6) fails even
    // though a procedure is prepared.
    if (state_ != state) throw Exception(std::string(method) + " isn't allowed in this state");
}

params::TParameterService& TParameterServiceScriptObject::Service(const char* method) const {
    // Only kNotConnected is refused here. Every other state looks the device up by name, so a
    // device removed meanwhile raises ScriptDeviceService's error.
    if (state_ == kNotConnected) throw Exception(std::string(method) + " isn't allowed in this state");
    return ScriptDeviceService<params::TParameterService>(device_, "ParameterService");
}

// --- client events ------------------------------------------------------------------------------

void TParameterServiceScriptObject::Served() {
    // A serve that arrives while kRequested is the grant of Prepare's request; the client then
    // holds the service with the same no-limit value as kWaitForever.
    if (state_ == kRequested) {
        // Held for this object until it releases the client.
        client_.Wait(2147483647);
        // kGranted is what Prepare's second run checks with NeedState, and Continue wakes the
        // script for that run.
        state_ = kGranted;
        wait_.Continue();
        return;
    }
    // A job that ends by serving the client again (nothing to read, a write the running
    // firmware stopped) ends like one that notifies.
    JobEnded();
}

void TParameterServiceScriptObject::JobEnded() {
    // Serves or notifications that arrive outside a running job, such as after a discard, are
    // ignored.
    if (state_ != kUpdating && state_ != kModifying) return;
    state_ = kGranted;
    wait_.Continue();
}

// --- connection ---------------------------------------------------------------------------------

void TParameterServiceScriptObject::Connect(TContextInterface& c) {
    // The name is popped before Disconnect releases whatever the previous connection held. If the
    // lookup below throws, the object is left not connected.
    const std::string name = c.PopString();
    Disconnect(c);
    params::TParameterService& service = ScriptDeviceService<params::TParameterService>(name, "ParameterService");
    // device_ and state_ are set only after both the lookup and the client connection have
    // succeeded.
    client_.Connect(service.Provider());
    device_ = name;
    state_ = kConnected;
}

void TParameterServiceScriptObject::Disconnect(TContextInterface&) {
    LetGo();
    // The guard is needed because Connect also calls Disconnect on an object that was never
    // connected.
    if (client_.IsConnected()) client_.Disconnect();
    device_.clear();
    selected_ = -1;
    state_ = kNotConnected;
}

// --- procedures ---------------------------------------------------------------------------------

void TParameterServiceScriptObject::Prepare(TContextInterface& c, const char* method, bool modify) {
    // The second run comes after the wait, marked by kSecondRun (1). The phase is cleared so that
    // the next call counts as a first run, and any failure from ServiceGone is raised before the
    // state is checked.
    if (c.GetWaitData() == kSecondRun) {
        c.SetWaitData(0);
        wait_.RaiseFailure();
        NeedState(kGranted, modify ? "Request" : method);
        params::TParameterService& service = Service(method);
        if (modify) {
            // The procedure is prepared while the grant is held, and the state records which
            // Execute or Discard applies.
            service.PrepareModify(&client_);
            state_ = kModifyPrepared;
        } else {
            service.PrepareUpdate(&client_);
            state_ = kUpdatePrepared;
        }
        return;
    }
    // Any other nonzero phase also returns at once.
    if (RunAgain(c)) return;
    NeedState(kConnected, method);
    Service(method);
    // kRequested is set before Begin because a serve that arrives inside client_.Request() must
    // find that state to continue the wait Begin has already armed.
    state_ = kRequested;
    try {
        wait_.Begin(c, method, [&] { client_.Request(); }, kSecondRun);
    } catch (...) {
        // Begin has already undone the wait, so only the state is rolled back.
        state_ = kConnected;
        throw;
    }
}

void TParameterServiceScriptObject::Execute(TContextInterface& c, const char* method, bool modify) {
    if (c.GetWaitData() == kSecondRun) {
        c.SetWaitData(0);
        wait_.RaiseFailure();
        NeedState(kGranted, method);
        // The job has ended, so the client is released and the object goes back to kConnected,
        // ready for a new Prepare.
        client_.UpdateRequest();
        client_.Release();
        state_ = kConnected;
        return;
    }
    if (RunAgain(c)) return;
    NeedState(modify ? kModifyPrepared : kUpdatePrepared, method);
    params::TParameterService& service = Service(method);
    // The prepared state is kept so that a failed start restores it, after which a Discard or a
    // retry stays possible.
    const TState prepared = state_;
    // Set first: an offline job ends inside the call.
    state_ = modify ? kModifying : kUpdating;
    try {
        wait_.Begin(c, method, [&] {
            if (modify) service.ExecuteModify(&client_);
            else service.ExecuteUpdate(&client_);
        }, kSecondRun);
    } catch (...) {
        state_ = prepared;
        throw;
    }
}

void TParameterServiceScriptObject::PrepareUpdate(TContextInterface& c) { Prepare(c, "PrepareUpdate", false); }
void TParameterServiceScriptObject::PrepareModify(TContextInterface& c) { Prepare(c, "PrepareModify", true); }
void TParameterServiceScriptObject::ExecuteUpdate(TContextInterface& c) { Execute(c, "ExecuteUpdate", false); }
void TParameterServiceScriptObject::ExecuteModify(TContextInterface& c) { Execute(c, "ExecuteModify", true); }

// The prepared procedure is dropped first, then the grant is released, which leaves the service
// free for others.
void TParameterServiceScriptObject::DiscardUpdate(TContextInterface&) {
    NeedState(kUpdatePrepared, "DiscardUpdate");
    Service("DiscardUpdate").DiscardUpdate(&client_);
    client_.Release();
    state_ = kConnected;
}

void TParameterServiceScriptObject::DiscardModify(TContextInterface&) {
    NeedState(kModifyPrepared, "DiscardModify");
    Service("DiscardModify").DiscardModify(&client_);
    client_.Release();
    state_ = kConnected;
}

// --- parameters ---------------------------------------------------------------------------------

params::TParameter& TParameterServiceScriptObject::PopSelected(TContextInterface& c, const char* method) {
    // The service is checked first, so a call before Connect reports the state error before
    // anything is popped.
    params::TParameterService& service = Service(method);
    const int64_t upid = c.PopInteger();
    params::TParameter* parameter =
        upid >= 0 && upid <= INT32_MAX ? service.FindParameter(static_cast<int32_t>(upid)) : nullptr;
    // The selection changes even when the call fails, so a bad UPID leaves nothing selected.
    selected_ = parameter ? static_cast<int32_t>(upid) : -1;
    if (!parameter) throw Exception(std::string("select parameter before using ") + method);
    return *parameter;
}

void TParameterServiceScriptObject::SelectParameter(TContextInterface& c) {
    params::TParameterService& service = Service("SelectParameter");
    const int64_t upid = c.PopInteger();
    // Unlike PopSelected, an unknown UPID does not raise here; it only clears the selection to -1.
    const bool known = upid >= 0 && upid <= INT32_MAX && service.FindParameter(static_cast<int32_t>(upid));
    selected_ = known ? static_cast<int32_t>(upid) : -1;
}

void TParameterServiceScriptObject::GetParameterValue(TContextInterface& c) {
    params::TParameter& parameter = PopSelected(c, "GetParameterValue");
    values::TValueText text;
    // The value text uses the current unit system and the parameter's own display format.
    parameter.GetValueText(text, CurrentUnitSystem(), parameter.DisplayFormat());
    c.PushString(text.value);
}

void TParameterServiceScriptObject::SetParameterValue(TContextInterface& c) {
    NeedState(kModifyPrepared, "SetParameterValue");
    // The text is popped before the UPID, so the script pushes the UPID first and the text last.
    const std::string text = c.PopString();
    params::TParameter& parameter = PopSelected(c, "SetParameterValue");
    parameter.SetValueText(text, CurrentUnitSystem(), parameter.DisplayFormat());
    // The new value is sent through client_ under the modify procedure the object prepared.
    parameter.Modify(&client_);
}

void TParameterServiceScriptObject::UpdateParameter(TContextInterface& c) {
    NeedState(kUpdatePrepared, "UpdateParameter");
    // The parameter is updated through client_ under the prepared update procedure.
    PopSelected(c, "UpdateParameter").Update(&client_);
}

void TParameterServiceScriptObject::GetIntValue(TContextInterface& c) {
    // The result of GetValue is pushed as an integer, without unit conversion or formatting.
    c.PushInteger(PopSelected(c, "GetIntValue").GetValue());
}

void TParameterServiceScriptObject::GetROMValue(TContextInterface&) {}

}  // namespace tarvik::scriptclasses
