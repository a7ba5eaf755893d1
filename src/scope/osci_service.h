// TOsciService, registered as "OsciService": drives a controller's built-in oscilloscope. It reads
// the oscilloscope's description, configures a recording from a client's settings, arms it,
// follows the controller's sampling events, uploads the samples of every channel that is on and
// hands them to the client's channel data. A device holds several named oscilloscopes
// (TOsciClient, osci_client.h); one of them records at a time.
//
// Invariant: everything runs on the main scheduler; at most one scope request is outstanding (the
// service owns one actor); every recording ends with its client told (OnRecordState 1 or 2) and
// released, whatever the controller answers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_service.h"
#include "devices/model.h"
#include "devices/service.h"
#include "runtime/task.h"
#include "runtime/task_control.h"
#include "scope/osci_client.h"
#include "scope/osci_protocol.h"

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::modules {
class TDataInterface;
}
namespace tarvik::talk {
class TBasicTalkService;
class TBlockReader;
class TCustomPattern;
class TTalkActor;
class TTalkListener;
}  // namespace tarvik::talk

namespace tarvik::scope {

// The view kinds of an oscilloscope's node: its graph, and its values as a list.
inline constexpr const char* kOsciGraphView = "OsciGraph";
inline constexpr const char* kOsciListView = "OsciList";

class TOsciVariableLookup;
class TScopeServiceCollection;

class TOsciService final : public devices::TDeviceService {
public:
    // Protocol states.
    enum : uint8_t {
        kIdle = 0, kPrepare = 1, kCreate = 2, kDescribe = 3, kRunning = 4, kStopSampling = 5, kSetupInit = 6,
        kSetupReset = 7, kTiming = 8, kSamples = 9, kTriggerMode = 10, kTriggerSetup = 11, kChannelSize = 12,
        kChannelSource = 13, kArm = 14, kStatus = 15, kChannelAddress = 16, kBufferStart = 17, kTriggerIndex = 18,
        kSampleCount = 19, kUpload = 20
    };
    // Change flags of the oscilloscope list, cleared once the provider told its clients.
    enum : uint8_t { kClientAdded = 1, kClientRemoved = 2, kClientRenamed = 4 };

    TOsciService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TOsciService() override;

    const char* ClassName() const override { return "TOsciService"; }
    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override;
    void ChangeToOffline(bool& pending) override;

    // --- the oscilloscopes ---
    // Adds an oscilloscope under a unique form of `name` from a saved-oscilloscope dictionary
    // ("GeneralSettings", "DisplaySettings", "ChanDataArray"; online, a "OsciDescription" does not
    // replace the controller's), connects it and adds its tree item.
    TOsciClient& AddClient(const std::string& name, const script::TSLNamedCollection& saved);
    // Adds one from the default dictionary of the oscilloscope manager.
    TOsciClient& AddDefaultClient(const std::string& name);
    // Disconnects and frees it (a recording of it is ended first).
    void RemoveClient(int index);
    // The new name is made unique by the rule of AddClient (the client's own name not counting).
    void RenameClient(int index, const std::string& name);
    int ClientCount() const noexcept { return static_cast<int>(clients_.size()); }
    // Raises for an index out of range.
    TOsciClient& Client(int index) const;
    // By name, ignoring case; -1 when absent.
    int IndexOfClient(std::string_view name) const;
    // The oscilloscope of that name; added from the default dictionary when absent.
    TOsciClient& FindOrAddClient(const std::string& name);
    std::string UniqueName(std::string_view name, const TOsciClient* except = nullptr) const;

    // --- what clients and views read ---
    TOsciClient* CurrentClient() const noexcept { return current_; }
    const TOsciDescription& Description() const noexcept { return description_; }
    uint8_t ProtocolState() const noexcept { return state_; }
    uint8_t ChangeFlags() const noexcept { return change_flags_; }
    int32_t BufferStart() const noexcept { return buffer_start_; }
    int32_t TriggerIndex() const noexcept { return trigger_index_; }
    int32_t SampleCount() const noexcept { return sample_count_; }
    bool ContinuousRun() const noexcept { return continuous_run_; }
    bool StopRequested() const noexcept { return stop_requested_; }
    // Views connect here; BeginUpdate/EndOfUpdate bracket every change of data or list.
    devices::TServiceProvider& Provider() noexcept { return provider_; }
    // "Oscilloscopes", with one child per oscilloscope.
    devices::TModelItem& TreeNode() noexcept { return node_; }
    // Whether the device talks to a controller (otherwise the offline description is used).
    bool Online() const;
    // The data interface registered with the module service while the service runs.
    modules::TDataInterface* DataInterface() const noexcept { return data_interface_.get(); }

    // --- what the client operations call ---
    void ClientConnect(TOsciClient& client);
    void ClientDisconnect(TOsciClient& client);
    void ClientRequested();
    void ClientRelease(TOsciClient& client);
    // The stop request of Abort for the current client.
    void RequestStop();
    // The variables the settings resolve in (nothing resolves without a variable service).
    const TOsciVariableLookup& VariableLookup() const;

private:
    friend class TOsciClient;
    void Work(runtime::TMxTask& task);
    void Step();
    void Wake() { signal_.SetState(true); }
    // The start's failure: logged, the service in its error state.
    void FailStart(const std::string& reason);
    void RegisterDataInterface();
    void UnregisterDataInterface();
    // The controller is out of reach: a recording ends, nothing stays outstanding.
    void EndActivity();
    // Requests still waiting are failed (OnRecordState 1).
    void FailRequests();
    void RefitClients();
    // The service stops: as EndActivity, and its interface and tree item go.
    void Halt();
    // The device's Talk service, or nullptr.
    talk::TBasicTalkService* Talk();
    void CreateTalkObjects();
    void DropTalkObjects();

    // Requests; the answer comes back through Answered.
    enum class TPattern : uint8_t { Query, Setup, Control };
    talk::TCustomPattern& PatternFor(TPattern pattern);
    void Send(TPattern pattern, const std::string& bytes);
    void Answered();
    void HandleAnswer(uint8_t status, const std::string& data);
    void HandleQueryAnswer(const std::string& data);
    void HandleCommandFailure(uint8_t status);
    void HandleEvent(const std::string& frame);
    void ReadChannel(int channel);
    void ChannelRead(int channel, uint32_t size);
    void Finish();
    // A failure of a query, a block read or a step: shown, the current client told and
    // released, back to idle.
    void Fail(const std::string& text);
    void EndRecording(int record_state);
    // An upload that ended early: its channels are emptied, so that no part of it passes for a
    // recording, and the client says so.
    void DiscardUpload(TOsciClient& client);
    void AddTreeItem(TOsciClient& client);
    void RemoveTreeItem(int index);
    void ProviderUpdated();

    std::vector<std::unique_ptr<TOsciClient>> clients_;
    std::vector<std::unique_ptr<devices::TModelItem>> client_nodes_;  // parallel to clients_
    std::vector<TOsciClient*> connected_;
    TOsciClient* current_ = nullptr;
    TOsciDescription description_;
    uint8_t state_ = kIdle;
    uint8_t counter_ = 0;
    bool stop_requested_ = false;
    bool continuous_run_ = false;
    bool sampling_seen_ = false;
    int32_t buffer_start_ = 0;
    int32_t trigger_index_ = 0;
    int32_t sample_count_ = 0;
    uint8_t change_flags_ = 0;
    bool start_running_ = false;
    // A request (or block read) is outstanding; its answer sets the signal.
    bool request_pending_ = false;
    TPattern sent_pattern_ = TPattern::Query;
    uint8_t sent_state_ = kIdle;
    bool update_open_ = false;
    bool node_shown_ = false;
    devices::TModelItem node_;
    devices::TServiceProvider provider_;
    std::unique_ptr<TOsciVariableLookup> lookup_;
    std::unique_ptr<modules::TDataInterface> data_interface_;
    bool interface_registered_ = false;
    std::unique_ptr<TScopeServiceCollection> patterns_;
    std::unique_ptr<talk::TTalkActor> actor_;
    std::unique_ptr<talk::TTalkListener> listener_;
    std::unique_ptr<talk::TBlockReader> reader_;
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: stops first
};

// Registers "OsciService". The start-up calls it with the other service kinds.
void RegisterOsciServices(devices::TDeviceManager& manager);

// The oscilloscope service of a device, or nullptr.
TOsciService* FindOsciService(devices::TDevice& device);
// The oscilloscope service of the named device: raises "Device '<name>' not found" or "Device
// '<name>' has no oscilloscope service".
TOsciService& OsciServiceOf(devices::TDeviceManager& manager, const std::string& device_name);

// Makes the data interface ("Oscilloscope") each service registers with the module service while
// it runs. Installed once by the data interface's library part (osci_data_interface.h); without
// one, services register none.
using TOsciDataInterfaceFactory = std::function<std::unique_ptr<modules::TDataInterface>(TOsciService&)>;
void SetOsciDataInterfaceFactory(TOsciDataInterfaceFactory factory);

}  // namespace tarvik::scope
