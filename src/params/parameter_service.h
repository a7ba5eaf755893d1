// TParameterService ("ParameterService"): a device's parameter tree built from its module
// descriptions, the parameters' values, and the procedures that read and write them on the
// controller (or, offline, on the local values) for one service client at a time.
//
// Invariant: one procedure runs at a time, for the provider's current client, with at most one
// Talk request outstanding (the service owns one actor); every procedure ends, with its state
// back at 0 and its client notified, whatever its parameters or the controller answer.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/device_service.h"
#include "devices/service.h"
#include "params/dir_parameters.h"
#include "params/parameter.h"
#include "params/parameter_script_runner.h"
#include "params/visibility_evaluation.h"

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::talk {
class TBasicTalkService;
class TCustomPattern;
class TTalkActor;
}  // namespace tarvik::talk
namespace tarvik::units {
class TUnitService;
}
namespace tarvik::modules {
class TFirmwareStatus;
}

namespace tarvik::params {

class TParameterDataInterface;

// The procedure the service runs.
enum class TParameterProcedure : uint8_t { Idle = 0, Update = 1, Modify = 2, Save = 3 };

// A read or write of the last procedure that did not succeed.
struct TParameterFailure {
    int32_t upid = 0;
    bool write = false;
    // The controller's or the link's status; 0 when the answer was too short.
    uint8_t status = 0;
    // The text logged: "parameter XXXXh: read failed (status XXh)" and the like.
    std::string message;
};

class TParameterService final : public devices::TDeviceService, public TParameterOwner {
public:
    // The highest UPID a procedure sends to the controller.
    static constexpr int32_t kMaxWireUPID = 65534;
    // The warning a write shows when the running firmware blocks it.
    static constexpr const char* kStopFirmwareWarning = ": Before changing this parameter stop the controller firmware.";

    TParameterService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TParameterService() override;

    const char* ClassName() const override { return "TParameterService"; }

    void Initialize() override;
    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override;
    // "ParameterText:<UPID>": the value text in SI and "SCALED"; "ParameterValue:<UPID>": the
    // raw value in decimal. Empty when the parameter is missing or not valid.
    void GetInfo(const std::string& name, std::string& value, bool& handled) override;
    // "reading parameters <n> of <count>" (or "writing") while a procedure runs.
    std::string ProgressText() const override;

    // The client procedures: each raises "%s.%s: caller isn't the current client" unless
    // `client` is the provider's current client, and "%s.%s: not allowed in current state"
    // outside the state it needs.
    void PrepareUpdate(devices::TServiceClient* client);
    void ExecuteUpdate(devices::TServiceClient* client);
    void DiscardUpdate(devices::TServiceClient* client);
    void PrepareModify(devices::TServiceClient* client);
    void ExecuteModify(devices::TServiceClient* client);
    void DiscardModify(devices::TServiceClient* client);
    void PrepareSave(devices::TServiceClient* client);
    void ExecuteSave(devices::TServiceClient* client);
    // Reads every parameter below the root for the current client (the start's step 3).
    void LoadPreloadParameters();

    // TParameterOwner: the list and the procedures a parameter asks for.
    TParameter& AddParameter(const std::string& key, std::unique_ptr<TParameter> parameter) override;
    void ParameterUpdate(devices::TServiceClient* client, TParameter& parameter) override;
    void ParameterModify(devices::TServiceClient* client, TParameter& parameter) override;
    void ParameterInvalidate(devices::TServiceClient* client, TParameter& parameter) override;
    void QueueRead(TParameter& parameter, std::vector<uint8_t> request) override;
    void QueueWrite(TParameter& parameter, std::vector<uint8_t> request) override;
    const units::TDeviceUnit* FindDeviceUnit(int32_t uuid) const override;
    std::string UserName() const override;
    void ChangeDeviceName(const std::string& caption) override;

    // Lookups.
    TParameter* FindParameter(int32_t upid) const;
    // The first level-1 directory with exactly this caption; nullptr when none.
    TDirectoryParameter* FindTopDirectory(std::string_view caption) const;
    int TopDirectoryCount() const noexcept { return static_cast<int>(top_directories_.size()); }
    TDirectoryParameter& TopDirectory(int index) const { return *top_directories_.at(static_cast<size_t>(index)); }
    // Walks the tree below the root, parents before children.
    void ForEachParameter(const TParameter::TVisit& visit);
    // The list, sorted by the decimal text of the UPID; a parameter's ListIndex is its position.
    int ParameterCount() const noexcept { return static_cast<int>(by_index_.size()); }
    TParameter& ParameterAt(int index) const { return *by_index_.at(static_cast<size_t>(index)); }
    TRootDirParameter& Root() noexcept { return root_; }
    // The module descriptions loaded, in load order; a parameter's ModuleIndex refers to it.
    const std::vector<std::string>& ModuleNames() const noexcept { return module_names_; }
    devices::TServiceProvider& Provider() noexcept { return provider_; }
    TParameterProcedure Procedure() const noexcept { return procedure_; }
    // Whether procedures talk to the controller: the device's current type is online.
    bool Online() const;
    // What failed in the last procedure, in order.
    const std::vector<TParameterFailure>& Failures() const noexcept { return failures_; }
    // The reads the last procedure sent to the controller.
    size_t ReadsSent() const noexcept { return reads_sent_; }
    // The failed reads among Failures(), and the first of them (null when none failed).
    size_t FailedReads(const TParameterFailure** first = nullptr) const;
    // The message of the last procedure's failed read (or write) of a UPID; empty for none.
    std::string FailureOf(int32_t upid, bool write) const;
    // The access mask of the device's login.
    uint8_t AccessMask() const;
    // Queues a script block; queued blocks run one after the other after a procedure changed
    // values and after the tree is built.
    void QueueScript(script::TSLBlock& block) { scripts_.Queue(block); }
    TVisibilityEvaluation& Visibility() noexcept { return visibility_; }
    // The "Parameters" data interface, registered with the module service while the service runs.
    TParameterDataInterface& DataInterface() noexcept { return *data_interface_; }

private:
    // The start sequence, one step per serve of the own client.
    void StartStep(devices::TServiceClient& client);
    void RunConnectionScript(devices::TServiceClient& client);
    // Builds the tree from the module service's descriptions.
    void BuildTree();
    void LoadDescription(const script::TSLDictionary& description, uint8_t module_index);
    void LoadTree(const script::TSLDictionary& description, uint8_t module_index);
    void ClearTree();
    void Renumber();
    // Evaluates visibility (failures logged) and shows the directory nodes that are visible.
    void EvaluateVisibility();

    void CheckClient(devices::TServiceClient* client, const char* operation) const;
    void CheckState(TParameterProcedure state, const char* operation) const;
    void ClearWork(uint32_t pending_flag);
    // The procedure's loop: handles parameters until one waits for an answer or the list ends.
    void RunProcedure();
    // Handles the parameter at the current index; answers true when a request went out.
    bool HandleParameter(TParameter& parameter);
    bool HandleOnline(TParameter& parameter);
    void HandleOffline(TParameter& parameter);
    void SendRequest(TParameter& parameter, std::vector<uint8_t> request, bool write);
    void RequestDone();
    // Notes the parameter's changed flag and clears it.
    void NoteChange(TParameter& parameter);
    void AddFailure(const TParameter& parameter, bool write, uint8_t status, const std::string& what);
    // After the start's reads: raises when more than half of them failed (the controller's values
    // are not known: reads refused, a lost link); warns when some did.
    void CheckStartReads() const;
    // Ends the procedure: the work list cleared, visibility and scripts after changes, the
    // provider's update procedure, the state back at 0, the current client notified.
    void FinishProcedure();
    // The write is blocked by the running firmware: the warning, the marks dropped, the end.
    void StopAtBlockedWrite(TParameter& parameter);
    modules::TFirmwareStatus* FirmwareStatus() const;
    talk::TBasicTalkService* TalkService() const;
    // Drops the actor and the patterns (the service stopped or goes).
    void ForgetTalk();
    units::TUnitService* UnitService() const;
    void RegisterDataInterface();
    void UnregisterDataInterface();

    devices::TServiceProvider provider_;
    devices::TServiceClient own_client_;
    int start_step_ = 0;
    bool sequence_running_ = false;
    std::map<std::string, std::unique_ptr<TParameter>> parameters_;  // by the decimal text of the UPID
    std::vector<TParameter*> by_index_;
    TRootDirParameter root_;
    bool root_visible_ = false;
    bool root_shown_ = false;
    std::vector<TDirectoryParameter*> top_directories_;
    std::vector<std::string> module_names_;
    TVisibilityEvaluation visibility_;
    TParameterScriptRunner scripts_;

    std::unique_ptr<talk::TTalkActor> actor_;
    // The Talk service's reads and writes by UPID while the service runs.
    talk::TCustomPattern* read_pattern_ = nullptr;
    talk::TCustomPattern* write_pattern_ = nullptr;

    TParameterProcedure procedure_ = TParameterProcedure::Idle;
    std::vector<TParameter*> work_;
    size_t index_ = 0;
    // Set while the handled parameter's request is being queued.
    bool request_sent_ = false;
    bool changed_ = false;
    std::vector<TParameterFailure> failures_;
    size_t reads_sent_ = 0;
    // After the provider: its snapshot's client leaves the provider first.
    std::unique_ptr<TParameterDataInterface> data_interface_;
    bool data_interface_registered_ = false;
};

// The script the service's start runs to connect the script classes of the parameter and unit
// services to the device.
std::string ConnectionScript(const std::string& device_name);

// Registers "ParameterService". The start-up calls it at step 10d.
void RegisterParameterServices(devices::TDeviceManager& manager);

// The parameter service of a device, or nullptr.
TParameterService* FindParameterService(devices::TDevice& device);

}  // namespace tarvik::params
