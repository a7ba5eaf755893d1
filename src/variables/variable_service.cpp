// The variable service: its start, the sections it builds and the jobs of its provider. The Talk
// cycle is in variable_cycle.cpp.
#include "variables/variable_service.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "modules/module_service.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_actor.h"
#include "talk/talk_client.h"
#include "units/unit_manager.h"
#include "units/unit_service.h"
#include "variables/variable_data_interface.h"
#include "variables/variable_manager.h"

namespace tarvik::variables {

using devices::TServiceState;

namespace {

// The registry comes from the application context. When none is registered this raises, and
// constructing the service raises with it, because sections_ is initialised from this call.
const TVariableManager& Manager() {
    const TVariableManager* manager = platform::AppContext().Find<variables::TVariableManager>();
    if (!manager) throw Exception("TVariableService: no variable manager");
    return *manager;
}

}  // namespace

// Wiring: the own client sits in the provider's queue and runs cycles when served, and provider
// jobs go to RunJob. After each provider update, RemoveDeleted frees what was marked, and a
// unit-service update triggers an update of this provider.
TVariableService::TVariableService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile), provider_(this), sections_(Manager(), this) {
    own_client_.OnServe = [this](devices::TServiceClient& client) { Serve(client); };
    own_client_.Connect(provider_);
    provider_.OnJob = [this](devices::TServiceJob& job, bool& handled) { RunJob(job, handled); };
    provider_.OnUpdateDone = [this](devices::TServiceProvider&) { RemoveDeleted(); };
    unit_client_.OnUpdate = [this](devices::TServiceClient&) { TellClients(); };
}

// Teardown order: registration is undone first, then the unit link, then waiters are failed before
// clients are disconnected. The callbacks capture this, so they are cleared last to keep a late
// call from reaching the object being destroyed.
TVariableService::~TVariableService() {
    Unregister();
    unit_client_.Disconnect();
    FailWaiters();
    // Queued pooled clients go back to the pool while it still exists.
    provider_.DisconnectAll();
    ForgetTalk();
    provider_.OnUpdateDone = nullptr;
    provider_.OnJob = nullptr;
}

talk::TBasicTalkService* TVariableService::TalkService() const {
    return talk::FindTalkService(Device());
}

units::TUnitService* TVariableService::UnitService() const {
    // Found by service name; nullptr when it is absent or of another class.
    return dynamic_cast<units::TUnitService*>(Device().FindService("UnitService"));
}

modules::TModuleService* TVariableService::ModuleService() const {
    return dynamic_cast<modules::TModuleService*>(Device().FindService("ModuleService"));
}

// True only for an online device whose Talk service exists and itself reports online.
bool TVariableService::Online() const {
    const talk::TBasicTalkService* talk = TalkService();
    return Device().Type() == devices::TDeviceType::Online && talk && talk->Online();
}

std::string TVariableService::UserName() const { return Device().GetVariable("UserName"); }

const units::TDeviceUnit* TVariableService::FindDeviceUnit(int32_t uuid) const {
    const units::TUnitService* units = UnitService();
    // Without a unit service no device unit is found.
    return units ? units->FindDeviceUnit(uuid) : nullptr;
}

units::TUnitSystem TVariableService::UnitSystem() const {
    const units::TUnitManager* units = platform::AppContext().Find<units::TUnitManager>();
    // Without a unit manager the unit system defaults to Metric.
    return units ? units->UnitSystem() : units::TUnitSystem::Metric;
}

// Called repeatedly until started. The first call from Stopped checks the prerequisites and moves
// to Starting; each later call checks the dependencies again. For example, an online device whose
// Talk service is still starting returns here and stays Starting until a later call.
void TVariableService::Start(bool& pending) {
    if (State() == TServiceState::Stopped) {
        if (!ModuleService()) {
            debuglog::LogError("couldn't start variable service: module service not found");
            SetState(TServiceState::Error);
            return;
        }
        switch (Device().Type()) {
            case devices::TDeviceType::Online:
                if (!TalkService()) {
                    debuglog::LogError("couldn't start variable service: talk service not found");
                    SetState(TServiceState::Error);
                    return;
                }
                break;
            case devices::TDeviceType::Offline:
            case devices::TDeviceType::Archive: break;
            default:
                debuglog::LogError("couldn't start variable service: unknown device type");
                SetState(TServiceState::Error);
                return;
        }
        SetState(TServiceState::Starting);
    }
    // A service already Started or in Error does nothing further here.
    if (State() != TServiceState::Starting) return;
    // Waits for the module service, and the Talk and unit services the device has.
    const devices::TDeviceService* module = ModuleService();
    const devices::TDeviceService* talk = Device().Type() == devices::TDeviceType::Online ? TalkService() : nullptr;
    const devices::TDeviceService* units = UnitService();
    // Any present dependency in Error fails this service. A nullptr entry, meaning no Talk service
    // on a non-online device or no unit service, is skipped.
    for (const devices::TDeviceService* s : {module, talk, units})
        if (s && s->State() == TServiceState::Error) {
            debuglog::LogError(Format("couldn't start variable service: service %s failed", s->Name()));
            SetState(TServiceState::Error);
            return;
        }
    // Returns without a state change while a dependency is not yet Started.
    if (!module || module->State() != TServiceState::Started) return;
    if (talk && talk->State() != TServiceState::Started) return;
    if (units && units->State() != TServiceState::Started) return;
    (void)pending;
    try {
        // The interface is made once and kept across restarts, but registered again at each start.
        if (!data_interface_) data_interface_ = std::make_unique<TVariableDataInterface>(*this);
        ModuleService()->RegisterDataInterface(*data_interface_);
        // Remembers which module service holds the registration, so Unregister can later compare
        // it.
        registered_with_ = ModuleService();
        // Sections are built once per service object; a restart keeps the sections and their
        // items.
        BuildSections();
        if (units::TUnitService* u = UnitService(); u && !unit_client_.IsConnected()) unit_client_.Connect(u->Provider());
        // The actor is made only when online and none is kept from before; ForgetTalk at Stop
        // clears it, so a restart makes a new one.
        if (Online() && !actor_) actor_ = talk::CurrentTalkClient().NewActor();
    } catch (const std::exception& e) {
        debuglog::LogError(Format("couldn't start variable service: %s", e.what()));
        // Undoes the registration made above before entering Error.
        Unregister();
        SetState(TServiceState::Error);
        return;
    }
    SetState(TServiceState::Started);
}

// Arrays are gathered in module order. A module without a description or VariableArray is skipped
// silently; a VariableArray of another kind is skipped with a warning.
void TVariableService::BuildSections() {
    if (sections_built_) return;
    std::vector<const script::TSLArray*> arrays;
    const modules::TModuleService& modules = *ModuleService();
    for (int i = 0; i < modules.ModuleCount(); ++i) {
        const script::TSLDictionary* description = modules.Module(i).Description.get();
        const script::TSLObject* found = description ? description->Find("VariableArray") : nullptr;
        if (!found) continue;
        const auto* array = script::TryCast<script::TSLArray>(found);
        if (!array) {
            debuglog::LogWarning(Format("module '%s': VariableArray is not an array; skipped", modules.Module(i).TreeName));
            continue;
        }
        arrays.push_back(array);
    }
    // The whole build sits in one provider update, so its clients are told once, after every
    // section exists.
    provider_.BeginUpdate();
    sections_.Build(arrays);
    provider_.EndOfUpdate();
    sections_built_ = true;
}

void TVariableService::Unregister() {
    // The module service may have gone first (the device is going): only a service the device
    // still lists is told.
    if (registered_with_ && data_interface_ && ModuleService() == registered_with_)
        registered_with_->UnregisterDataInterface(*data_interface_);
    registered_with_ = nullptr;
}

void TVariableService::Stop(bool& /*pending*/) {
    // Only a Started or Error service stops; a call while Starting leaves the state as it is.
    if (State() != TServiceState::Started && State() != TServiceState::Error) return;
    // A cycle still running ends here: its items are marked, its callers told; a late answer
    // finds no cycle.
    AbandonCycle();
    ForgetTalk();
    if (data_interface_) data_interface_->Abort();
    Unregister();
    unit_client_.Disconnect();
    SetState(TServiceState::Stopped);
}

// Unlike Stop, Kill neither retires the actor, aborts the data interface nor disconnects the unit
// client.
void TVariableService::Kill() {
    AbandonCycle();
    Unregister();
    SetState(TServiceState::Stopped);
}

void TVariableService::ForgetTalk() {
    if (!actor_) return;
    // Cleared first so that an answer arriving later no longer calls into this service.
    actor_->OnDone = nullptr;
    // An answer may still be on its way: the client keeps the actor until it came.
    if (talk::TalkClientExists()) talk::CurrentTalkClient().RetireActor(std::move(actor_));
    // Destroys the actor here when there was no Talk client to retire it to; after a move the
    // pointer is already empty.
    actor_.reset();
}

void TVariableService::TellClients() {
    // Inside the provider's update procedure the clients are being told already.
    if (provider_.State() == devices::TServiceProvider::TState::Update) return;
    provider_.BeginUpdate();
    // An empty bracket is enough to run the update procedure.
    provider_.EndOfUpdate();
}

TDirItem& TVariableService::CreateDir(std::string name, std::string caption, TDirKind kind, uint8_t permission) {
    // The section gets level 0.
    TDirItem& dir = sections_.CreateDir(std::move(name), std::move(caption), kind, permission);
    TellClients();
    return dir;
}

void TVariableService::DeleteDir(std::string_view name) {
    TDirItem* dir = sections_.FindDir(name);
    // The section's items leave the waiters and queued requests before being marked. A missing
    // name skips this step and DeleteDir raises.
    if (dir) ForgetWaiterItems(*dir);
    sections_.DeleteDir(name);
    TellClients();
}

void TVariableService::DeleteItem(TDirItem& dir, std::string_view name) {
    TVarItem* item = dir.FindItem(name);
    // An item already marked deleted counts as not found; the message carries the section's class
    // name.
    if (!item || item->TestState(kStateDeleted))
        throw Exception(Format("%s.RemoveItem: item '%s' not found", dir.ClassName(), name));
    item->SetState(kStateDeleted);
    // Compared by address, so only this one item leaves the waiters and queued requests.
    ForgetItems([item](const TVarItem* i) { return i == item; });
    TellClients();
}

TVarItem& TVariableService::AddItem(TDirItem& dir, std::string name, std::string caption, TAddressing addressing,
                                    int position, std::string_view class_name) {
    TVarItem& item = dir.AddItem(Manager(), std::move(name), std::move(caption), addressing, position, class_name, this);
    TellClients();
    return item;
}

TVarItem& TVariableService::InsertItem(TDirItem& dir, std::unique_ptr<TVarItem> item, int position) {
    // The owner is set before the item joins the section.
    item->SetOwner(this);
    TVarItem& added = dir.InsertItem(std::move(item), position);
    TellClients();
    return added;
}

const TVariableManager& TVariableService::Classes() {
    return Manager();
}

std::vector<std::string> TVariableService::ImportSection(const std::string& name, const script::TSLNamedCollection& data) {
    CheckIdle();
    // The import clears the section's old items, so waiters and queued requests drop them first.
    if (TDirItem* dir = sections_.FindDir(name)) ForgetWaiterItems(*dir);
    std::vector<std::string> warnings = sections_.ImportSection(name, data);
    TellClients();
    return warnings;
}

void TVariableService::RunJob(devices::TServiceJob& job, bool& handled) {
    auto* variable_job = dynamic_cast<TVariableJob*>(&job);
    if (!variable_job) return;  // another kind of job runs itself
    // Marked handled before running, so a job that raises is still consumed; its error is only
    // logged.
    handled = true;
    try {
        switch (variable_job->Tag) {
            case kJobDeleteSection: DeleteDir(variable_job->Section); break;
            // A user section with permission 3, captioned with its name; a duplicate name logs the
            // "allready exists" error.
            case kJobCreateSection: CreateDir(variable_job->Section, variable_job->Section, TDirKind::User, 3); break;
            default: debuglog::LogWarning("undefined job info tag in TVariableService.ProviderExecuteJob"); break;
        }
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
    }
}

void TVariableService::RemoveDeleted() {
    // Items of a running cycle stay until it ended: its answers are collected into them.
    if (cycle_running_) {
        // The flag makes the deferred removal run once the cycle ends.
        remove_after_cycle_ = true;
        return;
    }
    remove_after_cycle_ = false;
    // References are dropped before the items are freed, so no waiter or queued request keeps a
    // pointer to freed memory.
    ForgetItems([](const TVarItem* i) { return i->TestState(kStateDeleted); });
    sections_.RemoveDeleted();
}

void TVariableService::ForgetWaiterItems(const TDirItem& dir) {
    ForgetItems([&dir](const TVarItem* i) {
        // Items are compared by address with every item of the section.
        for (int k = 0; k < dir.ItemCount(); ++k)
            if (&dir.Item(k) == i) return true;
        return false;
    });
}

void TVariableService::ForgetItems(const std::function<bool(const TVarItem*)>& gone) {
    // Only the named items go; a waiter or request left with no items stays in its list.
    for (TWaiter& w : next_waiters_) std::erase_if(w.items, gone);
    for (TQueued& q : queued_) std::erase_if(q.entries, [&gone](const TVarWrite& e) { return gone(e.item); });
}

void RegisterVariableServices(devices::TDeviceManager& manager) {
    // Registers the service class under the name "VariableService".
    manager.RegisterDeviceService("VariableService", devices::ServiceClassOf<TVariableService>());
}

TVariableService* FindVariableService(devices::TDevice& device) {
    for (int i = 0; i < device.ServiceCount(); ++i)
        if (auto* s = dynamic_cast<TVariableService*>(&device.ServiceAt(i))) return s;
    return nullptr;
}

}  // namespace tarvik::variables
