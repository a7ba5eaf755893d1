// TDevice: creation from the profile, variables, and the start, stop and offline passes.
#include "devices/device.h"

#include "debuglog/debug_manager.h"
#include "devices/device_manager.h"
#include "devices/guarded_step.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object.h"
#include "script/objects/typed_access.h"

namespace tarvik::devices {

namespace {
// The profile's "DeviceType" is compared without regard to case; a missing entry, a value that is
// not a string, or any other text gives Unknown.
TDeviceType TypeOf(const script::TSLDictionary& profile) {
    const auto* text = script::TryCast<script::TSLString>(profile.Find("DeviceType"));
    if (!text) return TDeviceType::Unknown;
    if (EqualsIgnoreCase(text->Text(), "Online")) return TDeviceType::Online;
    if (EqualsIgnoreCase(text->Text(), "Offline")) return TDeviceType::Offline;
    if (EqualsIgnoreCase(text->Text(), "Archive")) return TDeviceType::Archive;
    return TDeviceType::Unknown;
}

// The services whose failure leaves the device unusable.
bool Essential(const TDeviceService& s) {
    // Decided by the service's own name, not its class. StartStep ends the whole start when one of
    // these two is in its error state, and passes over errors of the others.
    return EqualsIgnoreCase(s.Name(), "TalkService") || EqualsIgnoreCase(s.Name(), "ModuleService");
}
}  // namespace

// Each DevVars entry is read as a string and stored as a variable. The node's lookup goes through
// GetVariable, so stored variables win over the built-in names. The task is started last, once
// every member its Work step reads is set up.
TDevice::TDevice(TDeviceManager& manager, script::TSLDictionary& profile, std::string name)
    : manager_(manager), name_(std::move(name)), profile_(&profile), type_(TypeOf(profile)),
      variables_(script::New<script::TSLDictionary>()) {
    node_.caption = name_;
    node_.image_index = 87;
    node_.lookup = [this](const std::string& key) { return GetVariable(key); };
    node_.view_kind = kDeviceView;
    if (const auto* vars = script::TryCast<script::TSLDictionary>(profile.Find("DevVars"))) {
        for (int32_t i = 0; i < vars->GetCount(); ++i)
            SetVariable(vars->GetNameAtIndex(i), script::GetStr(*vars, vars->GetNameAtIndex(i)));
    }
    // Only an Online device gets the online property caption; Offline, Archive and Unknown devices
    // all get the offline one.
    BuildPropertyList(properties_, type_ == TDeviceType::Online ? "Controller (Online)" : "Offline Controller Configuration",
                      [this] { return caption_; }, profile);
    node_.text = GetDisplayText();
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
}

TDevice::~TDevice() {
    // Set first so that a Work call still running before the task stops returns without a step.
    // The task is stopped before the services go, so no step walks a service that is being
    // destroyed.
    state_ = TDeviceState::Destroying;
    task_.Stop();
    // Last created first; none of them may reach back into the device while it goes.
    for (auto& s : services_) s->OnStateChange = nullptr;
    while (!services_.empty()) services_.pop_back();
}

void TDevice::CreateServices() {
    if (services_created_)
        throw Exception(Format("%s.CreateServices: the services of device '%s' are already created", ClassName(), name_));
    // Set before the profile is read, so a second call raises even when the profile has no
    // Services.
    services_created_ = true;
    const auto* list = script::TryCast<script::TSLArray>(profile_->Find("Services"));
    if (!list) return;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        // Each entry is guarded on its own. An entry that is not a dictionary, or names an unknown
        // profile or class, is left out, and the entries after it are still created.
        GuardedStep([&] {
            const auto& entry = *script::Cast<script::TSLDictionary>(list->GetObjAtIndex(i));
            const std::string name = script::GetStr(entry, "Name");
            CreateService(name, manager_.ServiceProfile(script::GetStr(entry, "Profile")));
        });
    }
}

TDeviceService& TDevice::CreateService(const std::string& name, script::TSLDictionary& service_profile) {
    // The duplicate check ignores case, as FindService does.
    if (HasService(name))
        throw Exception(Format("%s.CreateService: device '%s' has already a service with name '%s'", ClassName(), name_, name));
    // The class is chosen by the service profile's "Name", not by the name given to the service.
    const TServiceClass& kind = manager_.GetServiceClass(script::GetStr(service_profile, "Name"));
    std::unique_ptr<TDeviceService> service = kind(*this, service_profile);
    service->SetName(name);
    service->Initialize();
    // Hooked after Initialize, so state changes during initialization never reach
    // ServiceStateChanged. If Initialize throws, the service is freed and never listed.
    service->OnStateChange = [this](TDeviceService& s, TServiceState st) { ServiceStateChanged(s, st); };
    services_.push_back(std::move(service));
    return *services_.back();
}

TDeviceService* TDevice::FindService(std::string_view name) const {
    for (const auto& s : services_)
        if (EqualsIgnoreCase(s->Name(), name)) return s.get();
    return nullptr;
}

bool TDevice::HasService(std::string_view name) const { return FindService(name) != nullptr; }

TDeviceService& TDevice::GetService(std::string_view name) const {
    TDeviceService* s = FindService(name);
    if (!s) throw Exception(Format("%s.GetService: service with name '%s' not found", ClassName(), name));
    return *s;
}

void TDevice::StartupServices(CompletionEvent done) {
    if (state_ != TDeviceState::Stopped) throw Exception(Format("%s.StartupServices: device not ready", ClassName()));
    completion_ = std::move(done);
    index_ = 0;
    pass_ = 0;
    retry_ = false;
    SetState(TDeviceState::Starting);
    // Setting the signal wakes the device's task, whose next Work call takes the first step of the
    // sequence.
    signal_.SetState(true);
}

void TDevice::ShutDownServices(CompletionEvent done) {
    if (state_ != TDeviceState::Started && state_ != TDeviceState::Error)
        throw Exception(Format("%s.ShutDownServices: device not ready", ClassName()));
    completion_ = std::move(done);
    // Shutdown walks from the last service to the first; with no services the index is -1 and the
    // first step ends the pass at once.
    index_ = ServiceCount() - 1;
    pass_ = 0;
    retry_ = false;
    SetState(TDeviceState::Stopping);
    signal_.SetState(true);
}

void TDevice::ChangeToOffline(CompletionEvent done) {
    if (state_ != TDeviceState::Started && state_ != TDeviceState::Error)
        throw Exception(Format("%s.ChangeToOffline: device not ready", ClassName()));
    completion_ = std::move(done);
    // The type changes and the manager is told before any service is visited; a later failure of
    // the walk does not undo it.
    type_ = TDeviceType::Offline;
    manager_.RefreshDeviceName(*this);
    manager_.SetModified(true);
    index_ = ServiceCount() - 1;
    pass_ = 0;
    offline_called_ = false;
    SetState(TDeviceState::GoingOffline);
    signal_.SetState(true);
}

void TDevice::ServiceStateChanged(TDeviceService& service, TServiceState) {
    const bool sequence = state_ == TDeviceState::Starting || state_ == TDeviceState::Stopping ||
                          state_ == TDeviceState::GoingOffline;
    // Only the service the sequence is waiting on wakes the task; other services' changes only
    // notify the followers.
    if (sequence && &service == current_) signal_.SetState(true);
    manager_.DeviceStatesChanged.Notify();
}

void TDevice::SetState(TDeviceState state) {
    if (state_ == state) return;
    state_ = state;
    manager_.DeviceStatesChanged.Notify();
}

void TDevice::SetVariable(const std::string& name, const std::string& value) {
    variables_->Replace(name, script::New<script::TSLString>(value).get());
}

std::string TDevice::GetVariable(const std::string& name) const {
    // Only a stored string counts. A DevVars entry named "DeviceName" therefore hides name_, and
    // an unknown name gives "".
    if (const auto* stored = script::TryCast<script::TSLString>(variables_->Find(name))) return stored->Text();
    if (EqualsIgnoreCase(name, "DeviceName")) return name_;
    if (EqualsIgnoreCase(name, "DeviceStatus")) return std::string(StateText(static_cast<uint8_t>(state_)));
    if (EqualsIgnoreCase(name, "DeviceType")) {
        switch (type_) {
            case TDeviceType::Online: return "Online";
            case TDeviceType::Offline: return "Offline";
            case TDeviceType::Archive: return "Archive";
            case TDeviceType::Unknown: return "Unknown";
        }
    }
    return "";
}

std::string TDevice::GetDisplayText() const {
    switch (type_) {
        case TDeviceType::Online: {
            // For example, caption "X" on port "COM1" with CAN MAC id 5 gives "X, ID 5 on COM1";
            // over RS232 the same device gives "X on COM1".
            std::string text = caption_;
            const std::string port = GetVariable("PortName");
            if (port.empty()) return caption_ + " offline";  // an automatic login without a port
            if (interface_ != TDeviceInterface::RS232) text += Format(", ID %d", can_mac_id_);
            return text + " on " + port;
        }
        case TDeviceType::Offline: return caption_ + " offline";
        case TDeviceType::Archive:
        case TDeviceType::Unknown: return "";
    }
    return "";
}

void TDevice::Complete() {
    if (!completion_) return;
    // Moved out and cleared before the call, so the event runs once and may start the next
    // sequence with a new completion. A failure inside it is guarded.
    CompletionEvent done = std::move(completion_);
    completion_ = nullptr;
    GuardedStep([&] { done(*this); });
}

// A failure of the device's own step (a service in a state the sequence cannot handle): the
// device goes to its error state and the waiting party is told.
void TDevice::Fail(const std::string&) {
    SetState(TDeviceState::Error);
    signal_.SetState(false);
    Complete();
}

// Calls one of a service's pending-protocol operations; answers whether the device waits for the
// service's state change. A pending call resets the signal afterwards (its own SetState during the
// call set it), unless the service already reached a state where the change has ended: waiting
// then would never end. A failure puts the service in its error state.
static bool CallPending(TDeviceService& service, runtime::TMxSignal& signal, void (TDeviceService::*op)(bool&),
                        bool (*ended)(TServiceState)) {
    bool pending = false;
    GuardedStep([&] { (service.*op)(pending); },
                [&](const std::string&) {
                    // A failing call counts as not pending, so the sequence moves on instead of
                    // waiting for a change that will never come.
                    pending = false;
                    service.SetState(TServiceState::Error);
                });
    if (pending && !ended(service.State())) signal.SetState(false);
    return pending;
}

static bool StartEnded(TServiceState s) { return s == TServiceState::Started || s == TServiceState::Error; }
static bool StopEnded(TServiceState s) { return s == TServiceState::Stopped; }
// Going offline never counts as ended, so a pending call always resets the signal and the step
// waits for the service's state change.
static bool OfflineEnded(TServiceState) { return false; }

// One service per call. While a Start call is pending, the index stays put, and the next wake
// revisits the same service in its new state. Every visit that needed Start sets retry_, which
// asks for another pass.
void TDevice::StartStep() {
    if (index_ < ServiceCount()) {
        TDeviceService& s = *services_[static_cast<size_t>(index_)];
        current_ = &s;
        switch (s.State()) {
            case TServiceState::Stopped:
            case TServiceState::Starting:
                retry_ = true;
                if (!CallPending(s, signal_, &TDeviceService::Start, StartEnded)) ++index_;
                return;
            case TServiceState::Started: ++index_; return;
            case TServiceState::Error:
                // An essential service in error ends the start: the services after it are not
                // visited and the device stays in Error.
                if (Essential(s)) {
                    SetState(TDeviceState::Error);
                    signal_.SetState(false);
                    Complete();
                } else {
                    ++index_;
                }
                return;
            case TServiceState::Stopping: break;
        }
        // Reached only from Stopping; the throw goes to Work's failure handler, which puts the
        // device in Error.
        throw Exception("TDevice.Work: wrong service state");
    }
    // A pass is complete.
    index_ = 0;
    current_ = nullptr;
    // Passes repeat while retry_ is set, up to ServiceCount()+2 passes. With 2 services, pass_
    // goes 0, 1, 2, 3; at 3 the test fails and the remaining services are marked. The signal stays
    // set, so the next pass follows at once.
    if (retry_ && pass_ <= ServiceCount()) {
        ++pass_;
        retry_ = false;
        return;
    }
    // After the last pass, every service that has not started is put in error and logged, yet the
    // device still becomes Started.
    for (auto& s : services_) {
        if (s->State() == TServiceState::Started) continue;
        s->SetState(TServiceState::Error);
        debuglog::LogError("Service " + s->Name() + " not started!");
    }
    EnterStarted();
}

// The end of a start or of a change to offline: the device is usable, so the tree shows it.
void TDevice::EnterStarted() {
    SetState(TDeviceState::Started);
    manager_.ShowDevice(*this);
}

void TDevice::StopStep() {
    if (index_ >= 0) {
        TDeviceService& s = *services_[static_cast<size_t>(index_)];
        current_ = &s;
        const auto st = static_cast<uint8_t>(s.State());
        // Compared by raw state value: values 0 and 1 are passed over, 2 to 4 are asked to stop,
        // and any higher value fails the step.
        if (st <= 1) {
            --index_;
        } else if (st <= 4) {
            retry_ = true;
            if (!CallPending(s, signal_, &TDeviceService::Stop, StopEnded)) --index_;
        } else {
            throw Exception("TDevice.Work: wrong service state");
        }
        return;
    }
    index_ = ServiceCount() - 1;
    current_ = nullptr;
    // Stopping ends when a pass needed no Stop call, or after the pass in which pass_ exceeds the
    // service count. Services that are still running are neither marked nor logged.
    if (retry_ && ServiceCount() < pass_) {
        SetState(TDeviceState::Stopped);
    } else if (retry_) {
        ++pass_;
        retry_ = false;
    } else {
        SetState(TDeviceState::Stopped);
    }
}

void TDevice::OfflineStep() {
    if (index_ >= 0) {
        TDeviceService& s = *services_[static_cast<size_t>(index_)];
        current_ = &s;
        // A service that finished its pending change has been visited: it is not asked again.
        if (offline_called_ || static_cast<uint8_t>(s.State()) <= 1) {
            offline_called_ = false;
            --index_;
            signal_.SetState(true);
            return;
        }
        // A pending change marks the visit, so the state change that wakes the task ends it
        // instead of asking the service again.
        if (CallPending(s, signal_, &TDeviceService::ChangeToOffline, OfflineEnded)) offline_called_ = true;
        else --index_;
        return;
    }
    current_ = nullptr;
    // Every service was visited, last to first; the next Work call sees Started and completes.
    EnterStarted();
}

void TDevice::Work(runtime::TMxTask& task) {
    // The destructor has set this state: return at once without stepping or waiting.
    if (state_ == TDeviceState::Destroying) return;
    GuardedStep(
        [this] {
            switch (state_) {
                // The signal is reset before the completion runs: it may start the next sequence.
                case TDeviceState::Stopped: signal_.SetState(false); Complete(); break;
                case TDeviceState::Starting: StartStep(); break;
                // Started and Stopped both end a sequence here; Error only waits until a new
                // sequence sets the signal.
                case TDeviceState::Started: signal_.SetState(false); Complete(); break;
                case TDeviceState::Stopping: StopStep(); break;
                case TDeviceState::GoingOffline: OfflineStep(); break;
                case TDeviceState::Error: signal_.SetState(false); break;
                case TDeviceState::Destroying: break;
            }
        },
        [this](const std::string& message) { Fail(message); });
    // The signal stays set whenever a step needs no waiting, so the task comes straight back for
    // the next step.
    task.WaitFor(signal_, runtime::kNoTimeout);
}

}  // namespace tarvik::devices
