// The Talk service's life: numbering, initialization, the service operations and listeners.
#include "talk/talk_service.h"

#include <algorithm>
#include <unordered_map>

#include "devices/device.h"
#include "platform/exception.h"
#include "talk/talk_process.h"

namespace tarvik::talk {

namespace {
// Main thread only, like the services themselves.
std::unordered_map<uint32_t, TTalkService*>& Services() {
    // Allocated once and never deleted, so the map still exists whenever a service destructor
    // erases itself from it.
    static auto* services = new std::unordered_map<uint32_t, TTalkService*>;
    return *services;
}
// Numbers start at 1 and only grow, so no service ever gets 0 and TalkServiceById(0) returns
// nullptr.
uint32_t g_next_number = 1;
}  // namespace

// Records keep only the number. Once the destructor has erased the entry, a lookup yields nullptr
// and never a dangling pointer.
TTalkService* TalkServiceById(uint32_t number) noexcept {
    auto it = Services().find(number);
    return it == Services().end() ? nullptr : it->second;
}

// Detaching first keeps a listener in one service's list at most. Attaching again to the same
// service leaves and rejoins it instead of throwing "already in list".
void TTalkListener::Attach(TTalkService& service) {
    Detach();
    service.AddListener(*this);
}

// Does nothing when unattached. RemoveListener clears service_ itself.
void TTalkListener::Detach() {
    if (service_) service_->RemoveListener(*this);
}

TTalkService::TTalkService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile), number_(g_next_number++) {
    Services()[number_] = this;
    // The queue is logged on before the reader task is set to wait on it.
    queue_.LogOn(0);
    reader_task_.OnExecute = [this](runtime::TMxTask& task) { ReaderStep(task); };
    connect_task_.OnExecute = [this](runtime::TMxTask& task) { ConnectStep(task); };
    // Each task is started and then parked: the reader wakes on messages in queue_, the connect
    // task on connect_signal_. Start, Stop and ChangeToOffline set that signal after choosing
    // step_.
    reader_task_.Start();
    reader_task_.WaitFor(queue_, runtime::kNoTimeout);
    connect_task_.Start();
    connect_task_.WaitFor(connect_signal_, runtime::kNoTimeout);
}

TTalkService::~TTalkService() {
    // Both tasks stop before the queue logs off, so neither steps against a queue that is gone.
    connect_task_.Stop();
    reader_task_.Stop();
    queue_.LogOff();
    // Clearing each listener's link makes its later Detach a no-op instead of a call into this
    // destroyed service.
    for (TTalkListener* l : listeners_) l->service_ = nullptr;
    Services().erase(number_);
}

// The nodes are copied here, so a later SetTalkServerAddress reaches this service only after
// Initialize runs again.
void TTalkService::Initialize() {
    port_name_ = Device().GetVariable("PortName");
    mac_id_ = Device().CanMacId();
    request_node_ = talk::RequestNode();
    command_node_ = talk::CommandNode();
    server_domain_ = talk::ServerDomain();
    login_data_ = Device().GetVariable("LoginData");
}

void TTalkService::Start(bool& pending) {
    // Only a stopped service starts. An Online device connects from step 1 and reports pending;
    // any other type is Started at once with step 0.
    if (State() != devices::TServiceState::Stopped) return;
    if (Device().Type() == devices::TDeviceType::Online) {
        SetState(devices::TServiceState::Starting);
        pending = true;
        step_ = 1;
    } else {
        SetState(devices::TServiceState::Started);
        step_ = 0;
    }
    connect_signal_.SetState(true);
}

void TTalkService::Stop(bool& pending) {
    if (State() != devices::TServiceState::Started && State() != devices::TServiceState::Error) return;
    SetState(devices::TServiceState::Stopping);
    pending = true;
    // A close already on its way (after a failed login, or going offline) is the one this stop
    // waits for: a second would find the device gone, and its answer perhaps the service too.
    if (step_ == 10 || step_ == 13) step_ = 10;
    else step_ = 9;
    connect_signal_.SetState(true);
}

void TTalkService::ChangeToOffline(bool& pending) {
    if (State() != devices::TServiceState::Started && State() != devices::TServiceState::Error) return;
    // An offline service has nothing to close.
    if (!online_) return;
    pending = true;
    step_ = 12;
    connect_signal_.SetState(true);
}

void TTalkService::Kill() { throw Exception("kill not implemented"); }

// Unknown names leave handled untouched.
void TTalkService::GetInfo(const std::string& name, std::string& value, bool& handled) {
    if (name == "FlashBaseAddr") {
        value = std::to_string(flash_base_addr_);
        handled = true;
    } else if (name == "DeviceType") {
        value = std::to_string(DeviceType());
        handled = true;
    }
}

void TTalkService::AddListener(TTalkListener& listener) {
    if (std::find(listeners_.begin(), listeners_.end(), &listener) != listeners_.end())
        throw Exception("TTalkService.AddListener: listener already in list");
    listeners_.push_back(&listener);
    listener.service_ = this;
}

void TTalkService::RemoveListener(TTalkListener& listener) {
    auto it = std::find(listeners_.begin(), listeners_.end(), &listener);
    if (it == listeners_.end()) throw Exception("TTalkService.AddListener: listener isn't in list");
    listeners_.erase(it);
    listener.service_ = nullptr;
}

}  // namespace tarvik::talk
