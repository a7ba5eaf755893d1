// The oscilloscope service: its start and stop, the list of oscilloscopes with their tree items,
// and what the client operations call. The protocol's steps are in osci_service_protocol.cpp.
#include "scope/osci_service.h"

#include <algorithm>
#include <optional>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "modules/module_service.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scope/chan_data.h"
#include "scope/fitting.h"
#include "scope/osci_file.h"
#include "scope/osci_manager.h"
#include "scope/osci_service_variables.h"
#include "scope/settings_keys.h"
#include "scope/scope_collection.h"
#include "talk/basic_talk_service.h"
#include "talk/block_transfer.h"
#include "talk/talk_actor.h"
#include "talk/talk_client.h"
#include "talk/talk_service.h"

namespace tarvik::scope {

using devices::TServiceState;

namespace {

// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; it stays empty until SetOsciDataInterfaceFactory installs one.
TOsciDataInterfaceFactory& DataInterfaceFactory() {
    static TOsciDataInterfaceFactory factory;
    return factory;
}

// The services the oscilloscope needs, with the words its start failure names them by. No
// profile ships a status service yet and the recording protocol asks nothing of it: one that a
// device has is waited for, a missing one is not a failure.
struct TNeededService {
    // The service's registered name, looked up with HasService and FindService on the device.
    const char* name;
    // Inserted into the start failure message, e.g. "couldn't start oscilloscope service: unit
    // service does not exist".
    const char* words;
    // When false, a missing service is skipped, but one the device has must still reach Started
    // before the start goes on.
    bool required;
};
// Start reads this table twice: on leaving Stopped only the required entries must exist; on each
// later call every entry that exists must be Started.
constexpr TNeededService kNeededServices[] = {
    {"TalkService", "talk service", true},       {"StatusService", "status service", false},
    {"VariableService", "variable service", true}, {"ModuleService", "module service", true},
    {"UnitService", "unit service", true},
};

// A saved description, refused when a recording could not use it.
TOsciDescription FromSaved(const TSavedDescription& saved) {
    // IncrTime is tested as !(x > 0.0), so zero, negatives and NaN are all refused; a chanCount
    // equal to kMaxScopeChannels passes, one more throws, and an addrRes of 0 or 5 throws.
    TOsciDescription d{saved.addrRes, saved.incrTime, saved.maxBufSize, saved.chanCount, saved.trigChanCount};
    if (!(d.IncrTime > 0.0) || d.ChanCount < 0 || d.ChanCount > kMaxScopeChannels || d.TrigChanCount < 0 ||
        d.TrigChanCount > kMaxScopeChannels || d.AddrRes < 1 || d.AddrRes > 4 || d.MaxBufSize < 0)
        throw Exception("Invalid oscilloscope description");
    return d;
}

}  // namespace

// Only services constructed afterwards are affected: the constructor asks the factory once, and
// existing services keep the interface they got.
void SetOsciDataInterfaceFactory(TOsciDataInterfaceFactory factory) { DataInterfaceFactory() = std::move(factory); }

// The variable lookup built here is built again at each Start, once the variable service runs.
TOsciService::TOsciService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile), provider_(this), lookup_(NewVariableLookup(device)) {
    node_.caption = "Oscilloscopes";
    node_.text = "Oscilloscopes";
    // When the provider has told its views, the change flags and each client's data-changed mark
    // are cleared.
    provider_.OnUpdateDone = [this](devices::TServiceProvider&) { ProviderUpdated(); };
    // An empty factory leaves data_interface_ null, and Register/UnregisterDataInterface then do
    // nothing.
    if (const TOsciDataInterfaceFactory& factory = DataInterfaceFactory()) data_interface_ = factory(*this);
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
    // The task only runs Work when signal_ is set, so nothing in the protocol happens until the
    // first Wake.
    task_.WaitFor(signal_, runtime::kNoTimeout);
}

// The task is stopped first, so no Work step runs against a service that is being torn down.
TOsciService::~TOsciService() {
    task_.Stop();
    // A device deleted without its stop: a recording or request still outstanding ends failed, so
    // whoever waits for it is told.
    EndActivity();
    current_ = nullptr;
    // Clients of others (not in the list) are only let go.
    for (TOsciClient* client : std::vector<TOsciClient*>(connected_)) client->service_ = nullptr;
    connected_.clear();
    // Owned clients are detached from the back of the list, one at a time, while their tree nodes
    // still exist.
    while (!clients_.empty()) {
        clients_.back()->Detach();
        clients_.pop_back();
    }
    client_nodes_.clear();
    node_.children.clear();
    // The node is only in the device tree if Start put it there.
    if (node_shown_) Device().Node().Remove(&node_);
    UnregisterDataInterface();
    // Dropping the Talk objects clears the actor's and reader's OnDone, so a late answer no longer
    // reaches this object.
    DropTalkObjects();
}

bool TOsciService::Online() const { return talk::TalksToController(Device()); }

talk::TBasicTalkService* TOsciService::Talk() {
    return talk::FindTalkService(Device());
}

const TOsciVariableLookup& TOsciService::VariableLookup() const { return *lookup_; }

// --- start and stop ------------------------------------------------------------------------

void TOsciService::Start(bool& pending) {
    // Start is called repeatedly: the first call from Stopped checks the needed services and moves
    // to Starting, and later calls finish the start once the others run.
    if (State() == TServiceState::Stopped) {
        for (const TNeededService& needed : kNeededServices) {
            if (needed.required && !Device().HasService(needed.name)) {
                FailStart(Format("couldn't start oscilloscope service: %s does not exist", needed.words));
                return;
            }
        }
        SetState(TServiceState::Starting);
    }
    // Started and Error are left unchanged; only Starting continues.
    if (State() != TServiceState::Starting) return;
    // While the protocol's create, describe and setup-init steps run, each further call only
    // reports pending; the kRunning step of Step sets Started.
    if (start_running_) {
        pending = true;
        return;
    }
    for (const TNeededService& needed : kNeededServices) {
        const devices::TDeviceService* s = Device().FindService(needed.name);
        // A present service that is not yet Started makes the call wait, as does a missing
        // required one; a missing optional one (the status service) is passed over.
        if (s ? s->State() != TServiceState::Started : needed.required) return;
    }
    lookup_ = NewVariableLookup(Device());
    RegisterDataInterface();
    if (!node_shown_) {
        Device().Node().children.push_back(&node_);
        node_shown_ = true;
    }
    // Without a controller there is no protocol: the description is reset, clients are refitted
    // and the service is Started at once.
    if (!Online()) {
        description_ = TOsciDescription{};
        state_ = kIdle;
        RefitClients();
        SetState(TServiceState::Started);
        return;
    }
    // Online the start continues in Step: kCreate makes the Talk objects, then Describe, then
    // SetupInit, then kRunning sets Started.
    start_running_ = true;
    state_ = kCreate;
    Wake();
    pending = true;
}

void TOsciService::FailStart(const std::string& reason) {
    debuglog::LogError(reason);
    // Called from an answer's callback too: the Talk objects stay until the service stops.
    FailRequests();
    start_running_ = false;
    // Cleared so that a failure during an outstanding request does not leave Step waiting for an
    // answer.
    request_pending_ = false;
    state_ = kIdle;
    counter_ = 0;
    SetState(TServiceState::Error);
}

// Registers at most once; when no module service is found the flag stays false and the next Start
// tries again.
void TOsciService::RegisterDataInterface() {
    if (!data_interface_ || interface_registered_) return;
    if (modules::TModuleService* modules = modules::FindModuleService(Device())) {
        modules->RegisterDataInterface(*data_interface_);
        interface_registered_ = true;
    }
}

void TOsciService::UnregisterDataInterface() {
    if (!data_interface_ || !interface_registered_) return;
    if (modules::TModuleService* modules = modules::FindModuleService(Device())) modules->UnregisterDataInterface(*data_interface_);
    // Cleared even when the module service is gone, so a later start registers again.
    interface_registered_ = false;
}

void TOsciService::Stop(bool&) {
    // A Stopped service is ignored; Starting, Started and Error all halt.
    if (State() != TServiceState::Started && State() != TServiceState::Error && State() != TServiceState::Starting) return;
    Halt();
    SetState(TServiceState::Stopped);
}

// The connection is gone: a recording ends, the clients stay for the offline device.
void TOsciService::ChangeToOffline(bool&) { EndActivity(); }

// Unlike Stop, Kill halts whatever the current state.
void TOsciService::Kill() {
    Halt();
    SetState(TServiceState::Stopped);
}

// The controller is out of reach: a recording ends (its client told), waiting requests are
// failed, nothing stays outstanding.
void TOsciService::EndActivity() {
    // The current recording is ended first, so its client is told and released before the waiting
    // requests are failed.
    if (current_) EndRecording(kRecordFailed);
    FailRequests();
    // Closes an update left open by an upload without a current client; EndRecording already
    // closes the one of a current client.
    if (update_open_) {
        update_open_ = false;
        provider_.EndOfUpdate();
    }
    DropTalkObjects();
    start_running_ = false;
    state_ = kIdle;
    counter_ = 0;
}

// Clients connected before the start saw neither the controller nor the variable sections.
void TOsciService::RefitClients() {
    // Every connected client is refitted, including ones not owned by this service.
    for (TOsciClient* client : std::vector<TOsciClient*>(connected_)) client->FitToService();
}

// Only owned clients are failed; other connected clients keep their requests.
void TOsciService::FailRequests() {
    for (auto& client : clients_) {
        if (!client->requested_) continue;
        // Cleared first, so the idle scan of Step can no longer pick the client.
        client->requested_ = false;
        client->run_state_ = kRunIdle;
        client->RecordState(kRecordFailed);
    }
}

void TOsciService::Halt() {
    EndActivity();
    UnregisterDataInterface();
    if (node_shown_) {
        Device().Node().Remove(&node_);
        node_shown_ = false;
    }
}

// Each call starts from fresh objects; the listener routes the controller's scope events to
// HandleEvent. A throw here, inside a guarded step, ends in Fail and thus FailStart.
void TOsciService::CreateTalkObjects() {
    talk::TBasicTalkService* talk = Talk();
    if (!talk) throw Exception(Format("%s.ReadBlockData: service not exists", ClassName()));
    DropTalkObjects();
    patterns_ = std::make_unique<TScopeServiceCollection>(*talk);
    actor_ = talk::CurrentTalkClient().NewActor();
    actor_->OnDone = [this](talk::TTalkActor&) { Answered(); };
    listener_ = std::make_unique<talk::TTalkListener>(kScopeEvent, [this](const talk::Telegram& frame) { HandleEvent(frame); });
    listener_->Attach(*talk);
    reader_ = std::make_unique<talk::TBlockReader>();
}

void TOsciService::DropTalkObjects() {
    request_pending_ = false;
    if (actor_) {
        actor_->OnDone = nullptr;
        // An answer may still be on its way: the Talk client keeps the actor until it came.
        if (talk::TalkClientExists()) talk::CurrentTalkClient().RetireActor(std::move(actor_));
        // When no Talk client exists the actor is destroyed here instead of being retired.
        actor_.reset();
    }
    if (reader_) {
        reader_->OnDone = nullptr;
        reader_.reset();
    }
    listener_.reset();
    patterns_.reset();
}

// --- the oscilloscopes ---------------------------------------------------------------------

TOsciClient& TOsciService::Client(int index) const {
    if (index < 0 || index >= ClientCount())
        throw Exception(Format("%s.Client: index %d out of range", ClassName(), index));
    return *clients_[static_cast<size_t>(index)];
}

// Linear scan, ignoring case; the first match wins.
int TOsciService::IndexOfClient(std::string_view name) const {
    for (int i = 0; i < ClientCount(); ++i)
        if (EqualsIgnoreCase(clients_[static_cast<size_t>(i)]->Name(), name)) return i;
    return -1;
}

std::string TOsciService::UniqueName(std::string_view name, const TOsciClient* except) const {
    // The predicate tells UniqueOsciName whether a candidate is taken by another owned client;
    // `except` keeps a renamed client from colliding with its own name.
    return UniqueOsciName(name, [&](const std::string& candidate) {
        for (const auto& c : clients_)
            if (c.get() != except && EqualsIgnoreCase(c->Name(), candidate)) return true;
        return false;
    });
}

TOsciClient& TOsciService::AddClient(const std::string& name, const script::TSLNamedCollection& saved) {
    // Offline the saved description stands for the controller; online the controller's own wins.
    // Checked whole before anything changes.
    const TLoadedOscilloscope loaded = ReadSavedOscilloscope(saved);
    std::optional<TOsciDescription> description;
    // A saved description counts only offline, and FromSaved throws before the client is made.
    if (loaded.description && !Online()) description = FromSaved(*loaded.description);
    // The name is unique among owned clients; ClientConnect still refuses one used by any
    // connected client.
    auto owned = std::make_unique<TOsciClient>(UniqueName(name), saved);
    TOsciClient& client = *owned;
    if (description) description_ = *description;
    client.Connect(*this);
    // Channel data is loaded only when the saved dictionary has a "ChanDataArray".
    if (ReadArrayKey(saved, "ChanDataArray")) {
        try {
            client.LoadData(saved);
        } catch (...) {
            // On a load failure the client is detached and freed with `owned`; nothing reaches the
            // list or the tree.
            client.Detach();
            throw;
        }
    }
    // The client and its tree item are appended together, keeping client_nodes_ index-parallel to
    // clients_.
    clients_.push_back(std::move(owned));
    AddTreeItem(client);
    change_flags_ |= kClientAdded;
    // An empty update bracket announces the list change; views read ChangeFlags, which
    // ProviderUpdated clears afterwards.
    provider_.BeginUpdate();
    provider_.EndOfUpdate();
    return client;
}

TOsciClient& TOsciService::AddDefaultClient(const std::string& name) {
    // Without an oscilloscope manager in the application context, the client is built from an
    // empty dictionary.
    if (const TOsciManager* manager = platform::AppContext().Find<scope::TOsciManager>()) {
        script::Ref<script::TSLDictionary> settings = manager->NewOscilloscopeSettings();
        return AddClient(name, *settings);
    }
    script::Ref<script::TSLDictionary> empty = script::New<script::TSLDictionary>();
    return AddClient(name, *empty);
}

TOsciClient& TOsciService::FindOrAddClient(const std::string& name) {
    const int index = IndexOfClient(name);
    return index >= 0 ? Client(index) : AddDefaultClient(name);
}

void TOsciService::RemoveClient(int index) {
    TOsciClient& client = Client(index);
    // The client's run state is reset before the stop request, and current_ is cleared so the
    // later answers of the stop find no client.
    if (current_ == &client) {
        // The recording stops at the controller; its answers find no client.
        client.run_state_ = kRunIdle;
        RequestStop();
        current_ = nullptr;
    }
    client.task_.Stop();
    client.requested_ = false;
    client.Detach();
    // Removed by the same index before the client is erased, keeping both vectors parallel.
    RemoveTreeItem(index);
    clients_.erase(clients_.begin() + index);
    change_flags_ |= kClientRemoved;
    provider_.BeginUpdate();
    provider_.EndOfUpdate();
}

void TOsciService::RenameClient(int index, const std::string& name) {
    TOsciClient& client = Client(index);
    // The client itself is excluded, so its present name counts as free.
    client.name_ = UniqueName(name, &client);
    client_nodes_[static_cast<size_t>(index)]->caption = client.name_;
    client_nodes_[static_cast<size_t>(index)]->text = client.name_;
    change_flags_ |= kClientRenamed;
    provider_.BeginUpdate();
    provider_.EndOfUpdate();
}

void TOsciService::AddTreeItem(TOsciClient& client) {
    // The list owns the item; node_.children holds only its raw pointer.
    auto item = std::make_unique<devices::TModelItem>();
    item->caption = client.Name();
    item->text = client.Name();
    item->view_kind = kOsciGraphView;
    node_.children.push_back(item.get());
    client_nodes_.push_back(std::move(item));
}

void TOsciService::RemoveTreeItem(int index) {
    node_.Remove(client_nodes_[static_cast<size_t>(index)].get());
    client_nodes_.erase(client_nodes_.begin() + index);
}

void TOsciService::ProviderUpdated() {
    change_flags_ = 0;
    for (auto& client : clients_) client->ClearDataChanged();
}

// --- what the client operations call ---------------------------------------------------------

void TOsciService::ClientConnect(TOsciClient& client) {
    // Refuses the same object twice and a second client of the same name, ignoring case.
    for (const TOsciClient* c : connected_)
        if (c == &client || EqualsIgnoreCase(c->Name(), client.Name()))
            throw Exception(Format("%s.ClientConnect: already connected", ClassName()));
    connected_.push_back(&client);
}

void TOsciService::ClientDisconnect(TOsciClient& client) {
    if (std::find(connected_.begin(), connected_.end(), &client) == connected_.end())
        throw Exception(Format("%s.ClientDisconnect: not connected", ClassName()));
    // The current client must be released first.
    if (current_ == &client) throw Exception(Format("%s.ClientDisconnect: is current client", ClassName()));
    std::erase(connected_, &client);
}

void TOsciService::ClientRequested() {
    // Outside idle nothing is woken; a request is picked up when the protocol returns to idle, as
    // EndRecording and ClientRelease both wake the task.
    if (state_ == kIdle) Wake();
}

void TOsciService::ClientRelease(TOsciClient& client) {
    if (current_ != &client) throw Exception(Format("%s.ClientRelease: not current client", ClassName()));
    // Clears the signal that the idle step set when it made this client current.
    client.signal_.SetState(false);
    current_ = nullptr;
    // The wake lets the idle step pick the next requested client.
    Wake();
}

void TOsciService::RequestStop() {
    // From idle the stop is sent at once; otherwise the flag makes Answered switch to
    // kStopSampling after the next answer.
    if (state_ == kIdle) {
        state_ = kStopSampling;
        Wake();
    }
    stop_requested_ = true;
    // Cleared so that Finish ends the recording instead of re-arming.
    continuous_run_ = false;
}

// --- registration ----------------------------------------------------------------------------

void RegisterOsciServices(devices::TDeviceManager& manager) {
    manager.RegisterDeviceService("OsciService", devices::ServiceClassOf<TOsciService>());
}

TOsciService* FindOsciService(devices::TDevice& device) {
    // The first service of the device that is a TOsciService.
    for (int i = 0; i < device.ServiceCount(); ++i)
        if (auto* s = dynamic_cast<TOsciService*>(&device.ServiceAt(i))) return s;
    return nullptr;
}

TOsciService& OsciServiceOf(devices::TDeviceManager& manager, const std::string& device_name) {
    if (!manager.DeviceExists(device_name)) throw Exception(Format("Device '%s' not found", device_name));
    TOsciService* service = FindOsciService(manager.GetDevice(device_name));
    if (!service) throw Exception(Format("Device '%s' has no oscilloscope service", device_name));
    return *service;
}

}  // namespace tarvik::scope
