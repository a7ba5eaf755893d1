// The native object of the "StatusService" script class.
#include "scriptclasses/status_script_object.h"

#include <algorithm>

#include "devices/device.h"
#include "devices/service.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/service_start_wait.h"
#include "status/status_service.h"

namespace tarvik::scriptclasses {

using script::TContextInterface;

namespace {

// Wait-data values that tell a rerun after a wait from a first call; each rerun sets the wait data
// back to 0 before anything else.
constexpr int32_t kConnectPhase = 2;
constexpr int32_t kAnswerPhase = 3;
constexpr int32_t kInstallPhase = 4;

// Ignores its second argument; the object starts unconnected.
std::unique_ptr<TStatusScriptObject> Create(TContextInterface& c, intptr_t) {
    return std::make_unique<TStatusScriptObject>(c);
}

}  // namespace

script::TScriptClass& StatusScriptClass() {
    using T = TStatusScriptObject;
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},
        {"Disconnect", CallMember<T, &T::Disconnect>},
        {"GetStatus", CallMember<T, &T::GetStatus>},
        {"IsRunning", CallMember<T, &T::IsRunning>},
        {"StatusValid", CallMember<T, &T::StatusValid>},
        {"GetImage", CallMember<T, &T::GetImage>},
        {"WaitAnswer", CallMember<T, &T::WaitAnswer>},
        {"StartFirmware", CallMember<T, &T::StartFirmware>},
        {"StopFirmware", CallMember<T, &T::StopFirmware>},
        {"ResetController", CallMember<T, &T::ResetController>},
        {"InstallFirmware", CallMember<T, &T::InstallFirmware>},
    };
    // Built on the first call and never deleted here, so the returned reference stays valid.
    static script::TScriptClass& cls = *new TNativeScriptClass<T>("TStatusScriptClass", kMethods, Create);
    return cls;
}

TStatusScriptObject::TStatusScriptObject(TContextInterface&) {}

// The subscription and the wait go first, so no event calls back into the object being destroyed.
// The provider-gone callback is cleared before disconnecting, so a report during teardown finds no
// callback.
TStatusScriptObject::~TStatusScriptObject() {
    watch_.Reset();
    wait_.Forget();
    if (client_) client_->OnProviderGone = nullptr;
    if (client_ && client_->IsConnected()) client_->Disconnect();
}

// Every reader comes through here. An empty device_ fails with the not-connected message naming
// the method; otherwise the service is looked up by name on each call rather than held.
status::TStatusService& TStatusScriptObject::Service(const char* method) const {
    if (device_.empty()) throw Exception(Format("%s.%s: not connected", kClassName, method));
    return ScriptDeviceService<status::TStatusService>(device_, "StatusService");
}

// Operand: device name. Waits while the device's service starts.
void TStatusScriptObject::Connect(TContextInterface& c) {
    // Rerun after a device change: drop the finished wait and its subscription and reset the
    // phase. The service is then looked up again under connecting_device_, because the operand was
    // already popped on the first call.
    if (c.GetWaitData() == kConnectPhase) {
        wait_.Forget();
        start_watch_.Reset();
        c.SetWaitData(0);
    } else {
        // Any earlier connection is dropped before the new one is tried, even if the new one then
        // fails or has to wait.
        connecting_device_ = c.PopString();
        Disconnect(c);
    }
    status::TStatusService& service = ScriptDeviceService<status::TStatusService>(connecting_device_, "StatusService");
    // Not ready yet: park until the device manager reports a change; the rerun comes back in with
    // kConnectPhase.
    if (!ServiceReadyForConnect(service, kClassName, "status service", connecting_device_)) {
        WaitForDeviceChange(c, wait_, start_watch_, kConnectPhase);
        return;
    }
    // device_ is set only once the service runs, so Service() still reports not connected while
    // Connect waits.
    device_ = connecting_device_;
    // The device deleted while a method waits: that wait would never end, so it fails.
    client_ = std::make_unique<devices::TServiceClient>();
    // Clears the connection first, so later methods fail as not connected, and ends any pending
    // wait with an error. The name is copied because device_ is cleared before the message is
    // built.
    client_->OnProviderGone = [this](devices::TServiceClient&) {
        const std::string device = device_;
        device_.clear();
        watch_.Reset();
        wait_.ServiceGone(kClassName, "status service", device);
    };
    client_->Connect(service.StatusProvider());
}

// Works even when nothing is connected, since every step checks or resets its own state. It also
// cancels a Connect that is waiting for its service to start.
void TStatusScriptObject::Disconnect(TContextInterface&) {
    watch_.Reset();
    start_watch_.Reset();
    wait_.Forget();
    if (client_) client_->OnProviderGone = nullptr;
    if (client_ && client_->IsConnected()) client_->Disconnect();
    client_.reset();
    device_.clear();
}

void TStatusScriptObject::GetStatus(TContextInterface& c) { c.PushInteger(Service("GetStatus").Status()); }
void TStatusScriptObject::IsRunning(TContextInterface& c) { c.PushBoolean(Service("IsRunning").IsRunning()); }
void TStatusScriptObject::StatusValid(TContextInterface& c) { c.PushBoolean(Service("StatusValid").StatusValid()); }
void TStatusScriptObject::GetImage(TContextInterface& c) { c.PushInteger(Service("GetImage").Device().Node().image_index); }

// Shared rerun of WaitAnswer and the commands. It resets the phase and drops the subscription and
// the wait, then raises any failure the wait recorded before the status is read.
void TStatusScriptObject::PushStatusAfterWait(TContextInterface& c, const char* method) {
    c.SetWaitData(0);
    watch_.Reset();
    wait_.Forget();
    wait_.RaiseFailure();
    c.PushInteger(Service(method).Status());
}

// Operand: the longest wait in ms. Pushes the status after the next answer or miss, or when the
// time is up.
void TStatusScriptObject::WaitAnswer(TContextInterface& c) {
    if (c.GetWaitData() == kAnswerPhase) return PushStatusAfterWait(c, "WaitAnswer");
    const int64_t ms = c.PopInteger();
    status::TStatusService& service = Service("WaitAnswer");
    // A zero or negative wait, or a service that is not polling its controller, answers at once
    // with the current status.
    if (ms <= 0 || !service.Polling()) return c.PushInteger(service.Status());
    watch_ = service.RequestEnded.Subscribe([this] { wait_.Continue(); });
    // The wait is capped at kWaitForever before the cast to int32_t; a request of 5000 ms stays
    // 5000.
    wait_.Begin(c, "WaitAnswer", [] {}, kAnswerPhase, static_cast<int32_t>(std::min<int64_t>(ms, kWaitForever)));
}

void TStatusScriptObject::Command(TContextInterface& c, const char* method, void (status::TStatusService::*send)(),
                                  bool (status::TStatusService::*pending)() const noexcept) {
    // send is a member pointer such as StartFirmware and pending the matching query. The command
    // is sent before the Polling check, so it is handed to the service even when nothing is
    // polled.
    if (c.GetWaitData() == kAnswerPhase) return PushStatusAfterWait(c, method);
    status::TStatusService& service = Service(method);
    (service.*send)();
    // Without a controller to ask the command waits for a later connection: nothing to wait for now.
    if (!service.Polling()) return c.PushInteger(service.Status());
    // Every ended request is checked. The wait continues only once pending reports the command no
    // longer outstanding; requests ending in between leave it waiting.
    watch_ = service.RequestEnded.Subscribe([this, &service, pending] {
        if (!(service.*pending)()) wait_.Continue();
    });
    // No timeout here, unlike WaitAnswer: the wait lasts until the command is answered or dropped.
    wait_.Begin(c, method, [] {}, kAnswerPhase);
}

void TStatusScriptObject::StartFirmware(TContextInterface& c) {
    Command(c, "StartFirmware", &status::TStatusService::StartFirmware, &status::TStatusService::StartPending);
}
void TStatusScriptObject::StopFirmware(TContextInterface& c) {
    Command(c, "StopFirmware", &status::TStatusService::StopFirmware, &status::TStatusService::StopPending);
}
void TStatusScriptObject::ResetController(TContextInterface& c) {
    Command(c, "ResetController", &status::TStatusService::ResetController, &status::TStatusService::ResetPending);
}

// Operands: file name, debug flag. Waits for the installation's end; pushes '' or its error.
void TStatusScriptObject::InstallFirmware(TContextInterface& c) {
    // Rerun: the same teardown as PushStatusAfterWait, but it pushes the installation's result
    // text instead of the status.
    if (c.GetWaitData() == kInstallPhase) {
        c.SetWaitData(0);
        watch_.Reset();
        wait_.Forget();
        wait_.RaiseFailure();
        c.PushString(Service("InstallFirmware").InstallationResult());
        return;
    }
    // Operands come off in reverse: the debug flag was pushed last.
    const bool debug = c.PopBoolean();
    const std::string file = c.PopString();
    status::TStatusService& service = Service("InstallFirmware");
    service.InstallFirmware(file, debug);
    // With 3 installations ended when this call returns from InstallFirmware, the target is 4. The
    // wait continues on the first InstallationDone that finds at least 4 ended.
    awaited_installation_ = service.InstallationsEnded() + 1;
    watch_ = service.InstallationDone.Subscribe([this, &service] {
        if (service.InstallationsEnded() >= awaited_installation_) wait_.Continue();
    });
    wait_.Begin(c, "InstallFirmware", [] {}, kInstallPhase);
}

}  // namespace tarvik::scriptclasses
