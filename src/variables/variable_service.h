// TVariableService ("VariableService"): a device's variable sections (the user's and those its
// module descriptions declare) and the Talk cycle that reads and writes their items on the
// controller in one batch.
//
// Invariant: at most one Talk cycle runs, on the service's own client; requests made while it runs
// are refused with "internal error", so every user goes through the provider's client queue (a
// served client never meets a running cycle). Every cycle ends, whatever the controller answers:
// running bits cleared, sections no longer pending, the completions called.
#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_service.h"
#include "devices/service.h"
#include "devices/service_pool.h"
#include "variables/dir_item.h"
#include "variables/var_item.h"
#include "variables/variable_sections.h"

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::talk {
class TBasicTalkService;
class TTalkActor;
}  // namespace tarvik::talk
namespace tarvik::units {
class TUnitService;
}
namespace tarvik::modules {
class TModuleService;
}

namespace tarvik::variables {

class TVariableDataInterface;
class TVariableManager;

// Tags of the jobs other tasks post to the service's provider.
inline constexpr uint32_t kJobDeleteSection = 1;  // the job's text names the section
inline constexpr uint32_t kJobCreateSection = 2;  // a user section (permission 3) of that name

// A job for the provider: tag 1 or 2 and the section name.
class TVariableJob : public devices::TServiceJob {
public:
    TVariableJob(uint32_t tag, std::string section) : Tag(tag), Section(std::move(section)) {}
    const char* ClassName() const override { return "TVariableJob"; }
    uint32_t Tag;
    std::string Section;
};

// One item of a write and the bytes it sends (its data's size).
struct TVarWrite {
    TVarItem* item;
    std::vector<uint8_t> data;
};

class TVariableService final : public devices::TDeviceService, public TVarItemOwner {
public:
    // Called once the cycle that carried a request ended; `ok` is false when an item it named has
    // its error bit set.
    using TCycleDone = std::function<void(bool ok)>;

    TVariableService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TVariableService() override;

    const char* ClassName() const override { return "TVariableService"; }

    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override;

    // TVarItemOwner: device units from the unit service, the unit system of the unit manager.
    const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const override;
    units::TUnitSystem UnitSystem() const override;

    // Sections (see TVariableSections): create raises the "allready exists" message.
    TVariableSections& Sections() noexcept { return sections_; }
    const TVariableSections& Sections() const noexcept { return sections_; }
    TDirItem& CreateDir(std::string name, std::string caption, TDirKind kind, uint8_t permission);
    TDirItem* FindDir(std::string_view name) const noexcept { return sections_.FindDir(name); }
    // Marks the section and its items deleted; they go when the provider's update ends.
    void DeleteDir(std::string_view name);
    // Marks an item of a section deleted; it goes when the provider's update ends. Raises
    // "TDirItem.RemoveItem: item '%s' not found" when the section has none of that name.
    void DeleteItem(TDirItem& dir, std::string_view name);
    // By name over all sections; UPID items by their decimal UPID.
    TVarItem* FindItem(std::string_view name) const noexcept { return sections_.FindItem(name); }
    TVarItem* FindItemByUPID(int32_t upid) const noexcept { return sections_.FindItemByUPID(upid); }
    // An item of the class (a registered class name) in the section, after `position` (-1: at the
    // end); its owner is this service.
    TVarItem& AddItem(TDirItem& dir, std::string name, std::string caption, TAddressing addressing, int position,
                      std::string_view class_name);
    // A made item into the section, after `position` (-1: at the end); its owner becomes this
    // service.
    TVarItem& InsertItem(TDirItem& dir, std::unique_ptr<TVarItem> item, int position = -1);
    // The class registry items are made from.
    static const TVariableManager& Classes();

    // Nested batches of requests. BeginUpdate while a cycle runs raises "TVariableService.BeginUpdate:
    // previous update not completed"; EndOfUpdate without BeginUpdate raises
    // "TVariableService.EndOfUpdate: missing previous BeginUpdate". The outermost EndOfUpdate
    // sets the update-requested flag and asks the own client for a cycle when it is idle.
    void BeginUpdate();
    void EndOfUpdate();
    // Marks an item for the next cycle (and its section pending); raise "internal error" while a
    // cycle runs. A write sends the item's data as they are (set them with SetDisplayString).
    void RequestRead(TVarItem& item);
    void RequestWrite(TVarItem& item);
    // Calls `done` once the next cycle ended (at once, true, when none is asked for). Call inside
    // a BeginUpdate bracket, from a served client.
    void WhenCycleDone(std::vector<TVarItem*> items, TCycleDone done);

    // A whole read or write of some items for callers outside the provider's queue (views,
    // script classes): queues a pooled client that marks them inside a bracket when served, and
    // calls `done` when their cycle ended (the service stopped: `done(false)`; the service
    // deleted: never). An item freed while the request waits for its turn (its section deleted
    // or imported anew) is left out of it.
    void Read(std::vector<TVarItem*> items, TCycleDone done);
    // The bytes go into each item only when the request's turn comes, so that a read under way
    // meanwhile cannot replace them; each written item is read back in the same cycle and then
    // holds what the controller keeps.
    void Write(std::vector<TVarWrite> writes, TCycleDone done);

    // Replaces the items of the section of that name, or creates it as a user section, from an
    // exported dictionary (see TVariableSections::ImportSection); answers the warnings.
    std::vector<std::string> ImportSection(const std::string& name, const script::TSLNamedCollection& data);

    bool CycleRunning() const noexcept { return cycle_running_; }
    bool UpdateRequested() const noexcept { return update_requested_; }
    // Whether cycles talk to the controller: a Talk service of an online device.
    bool Online() const;
    devices::TServiceProvider& Provider() noexcept { return provider_; }
    // The clients the service lends for one turn at its provider.
    devices::TServiceClientPool& Pool() noexcept { return pool_; }
    // The logged-in user level ("UserName" of the device) that section visibility follows.
    std::string UserName() const;
    // The module service's interface "Variables" while the service runs.
    TVariableDataInterface* DataInterface() const noexcept { return data_interface_.get(); }
    // How many cycles went to the controller since the start (a cycle with nothing pending sends nothing).
    uint64_t CyclesSent() const noexcept { return cycles_sent_; }

private:
    struct TWaiter {
        std::vector<TVarItem*> items;
        TCycleDone done;
    };
    // A Read or Write waiting for its pooled client's turn.
    struct TQueued {
        std::vector<TVarWrite> entries;  // a read's carry no data
        bool write;
        TCycleDone done;
    };
    struct TCycleEntry {
        TVarItem* item;
        bool write;
    };
    // The own client: runs the cycles asked for, then releases.
    void Serve(devices::TServiceClient& client);
    // Puts every pending item's requests into the actor and executes it; finishes at once when
    // nothing goes to the controller (offline, or nothing requested).
    void RunCycle();
    void AddRequest(talk::TBasicTalkService& talk, TVarItem& item, bool write);
    // The actor's answer: every item collects its own, in the order the requests were put.
    void CycleDone();
    // Running bits and pending flags cleared, the clients told, the callers called.
    void FinishCycle();
    // The service stops: the running cycle's items fail, every caller is told false.
    void AbandonCycle();
    void FailWaiters();
    void MarkPending(const TVarItem& item);
    void Submit(TQueued request);
    // The queued request's turn: its items marked in one bracket, its caller a waiter.
    void ServeQueued(std::list<TQueued>::iterator request);
    void RunJob(devices::TServiceJob& job, bool& handled);
    void BuildSections();
    // Frees what is marked deleted (after the provider told its clients); deferred while a
    // cycle runs.
    void RemoveDeleted();
    void ForgetWaiterItems(const TDirItem& dir);
    // Leaves the items `gone` picks out of the waiters and the queued requests.
    void ForgetItems(const std::function<bool(const TVarItem*)>& gone);
    // The provider's update procedure, so views see the change.
    void TellClients();
    void Unregister();
    void ForgetTalk();
    void CheckIdle() const;
    talk::TBasicTalkService* TalkService() const;
    units::TUnitService* UnitService() const;
    modules::TModuleService* ModuleService() const;

    devices::TServiceProvider provider_;
    devices::TServiceClient own_client_;
    devices::TServiceClient unit_client_;
    devices::TServiceClientPool pool_;
    TVariableSections sections_;
    std::unique_ptr<TVariableDataInterface> data_interface_;
    modules::TModuleService* registered_with_ = nullptr;
    std::unique_ptr<talk::TTalkActor> actor_;
    int update_nesting_ = 0;
    bool update_requested_ = false;
    bool cycle_running_ = false;
    bool sections_built_ = false;
    bool remove_after_cycle_ = false;
    uint64_t cycles_sent_ = 0;
    std::vector<TCycleEntry> cycle_items_;
    std::vector<TWaiter> next_waiters_;
    std::vector<TWaiter> running_waiters_;
    std::list<TQueued> queued_;
};

// Registers "VariableService". The start-up calls it with the other device services.
void RegisterVariableServices(devices::TDeviceManager& manager);

// The variable service of a device, or nullptr.
TVariableService* FindVariableService(devices::TDevice& device);

}  // namespace tarvik::variables
