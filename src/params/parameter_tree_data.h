// TParameterTreeData: the values below one top parameter directory as texts (SI, "SCALED"), taken
// through the parameter service for a configuration file and written back to a device later,
// which may run another firmware: every deviation is recorded as an import warning.
//
// Invariant: one operation at a time; an operation always ends, calling its completion once,
// also when the service stops or goes while it runs.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/service.h"
#include "script/objects/dictionary.h"

namespace tarvik::params {

class TParameter;
class TParameterService;

// The snapshot of one parameter.
struct TParameterDataItem {
    int32_t upid = 0;
    std::string caption;  // the parameter's path
    std::string data;
    std::string default_text;
    std::string min;  // the limits of integers; empty for the other types
    std::string max;
    int32_t uuid = 0;        // the device unit of an integer; 0 for the other types
    uint16_t attribute = 0;  // the address usage
};

class TParameterTreeData {
public:
    using TCompletion = std::function<void(TParameterTreeData&)>;
    enum class TState : uint8_t { Idle = 0, Getting = 1, Setting = 2 };
    // Items with larger UPIDs are not stored.
    static constexpr int32_t kMaxStoredUPID = 65535;

    TParameterTreeData();
    ~TParameterTreeData();
    TParameterTreeData(const TParameterTreeData&) = delete;
    TParameterTreeData& operator=(const TParameterTreeData&) = delete;

    const char* ClassName() const { return "TParameterTreeData"; }

    // "%s.Clear: is not allowed in this state" while an operation runs.
    void Clear();
    // Takes the value-holding descendants of `directory` and reads their texts through the
    // service; `done` is called when they are collected. Raises "%s.GetData: wrong state" while
    // an operation runs and "Parameter ......" when they come from different modules.
    void GetData(TParameterService& service, TParameter& directory, TCompletion done);
    // Writes the items (from LoadFrom) to the service's parameters; `done` is called when the
    // writes ended. Parameters the snapshot lacks are set to their defaults only below the top
    // directory of that caption (none when the device has no such directory), so that a second
    // snapshot of a module never resets what the first one wrote. Raises "%s.SetData: wrong
    // state" while an operation runs.
    void SetData(TParameterService& service, const std::string& top_directory, TCompletion done);
    // The stored form under "ParameterTreeData".
    void StoreTo(script::TSLDictionary& dictionary) const;
    // Reads the stored form (records or dictionaries); raises naming what is missing or of a
    // wrong kind, with the items as they were.
    void LoadFrom(const script::TSLDictionary& dictionary);

    const std::vector<TParameterDataItem>& Items() const noexcept { return items_; }
    const std::string& TreeName() const noexcept { return tree_name_; }
    TState State() const noexcept { return state_; }

private:
    void Start(TParameterService& service, TCompletion done, TState state);
    // One step of the operation, run by the client at the service's provider.
    void Serve(devices::TServiceClient& client);
    // Reads what is no longer valid, then fills the items' texts.
    void Collect();
    // Writes the items back, recording the deviations (parameter_import.cpp).
    void Import(devices::TServiceClient& client);
    // Back to idle: the client leaves the provider and the completion is called.
    void Finish();

    std::vector<TParameterDataItem> items_;
    std::string tree_name_;
    TParameterService* service_ = nullptr;
    devices::TServiceClient client_;
    TState state_ = TState::Idle;
    int step_ = 0;
    TCompletion done_;
    std::string top_directory_;
};

// Whether a snapshot takes the parameter: a value-holding one (no plain directory, no member of a
// radio group or enumeration) with a UPID.
bool TakenIntoSnapshot(const TParameter& parameter);

// "Parameter ......": a directory whose parameters come from different modules.
inline constexpr const char* kMixedModules = "Parameter ......";

}  // namespace tarvik::params
