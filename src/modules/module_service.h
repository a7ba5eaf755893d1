// TModuleService, registered as "ModuleService": which firmware modules a controller runs (online
// from its information list, offline from the configuration file), the description of each
// module, the registry of data interfaces, and the sequencers that save a configuration file from
// them and load one back. The main header of the modules library (tarvik_modules).
//
// The library links tarvik_talk (the information list is read through the device's Talk service)
// and tarvik_app (the language table); the parameter and status services above it are reached
// through GetServiceInfo and the TFirmwareStatus interface, never by their classes.
// Invariant: everything runs on the main scheduler; a failure inside a start, a sequencer step,
// an interface, a dialog or a file access ends that start or operation with its message logged,
// the service idle and the completion called.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_service.h"
#include "devices/service.h"
#include "modules/data_interface.h"
#include "modules/info_node_list.h"
#include "modules/tree_names.h"

namespace tarvik::devices {
class TDeviceManager;
}
namespace tarvik::talk {
class TBasicTalkService;
}

namespace tarvik::modules {

class TFirmwareStatus;
class TLogWindow;
class TModuleSequencer;

class TModuleItem {
public:
    explicit TModuleItem(std::string tree_name) : TreeName(std::move(tree_name)) {}
    const char* ClassName() const { return "TModuleItem"; }

    std::string TreeName;
    const TInfoNodeItem* InfoNode = nullptr;  // online only
    std::string BaseName, SubName, BetaInfo;
    int64_t Version = 0, SubVersion = 0, TreeID = 0, TreeLevel = 0;
    script::Ref<script::TSLDictionary> Description;
};

enum class TModuleOperation : uint8_t { None = 0, Save = 1, Load = 2 };

class TModuleService final : public devices::TDeviceService {
public:
    using Completion = std::function<void(TModuleService&, bool success)>;

    TModuleService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TModuleService() override;

    const char* ClassName() const override { return "TModuleService"; }

    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override {}
    // "ProgramStartAddr": the program node's start address in decimal.
    void GetInfo(const std::string& name, std::string& value, bool& handled) override;

    int ModuleCount() const noexcept { return static_cast<int>(modules_.size()); }
    TModuleItem& Module(int index) const { return *modules_.at(static_cast<size_t>(index)); }
    TModuleItem* FindModule(std::string_view tree_name) const;
    const std::vector<std::string>& DescriptionFiles() const noexcept { return files_; }
    const TInfoNodeList& InfoNodes() const noexcept { return nodes_; }
    const TInfoNodeItem* ProgramNode() const noexcept { return program_node_; }

    // "%s.RegisterDataInterface: interface '%s' already registered"; indexes every type name.
    void RegisterDataInterface(TDataInterface& data_interface);
    // Removes it and its type names; nothing when it is not registered. An interface that goes
    // (its service stopped) must unregister, so that a restarted one can register again.
    void UnregisterDataInterface(TDataInterface& data_interface);
    TDataInterface* FindDataInterface(std::string_view type_name) const;
    const std::vector<TDataInterface*>& DataInterfaces() const noexcept { return interfaces_; }

    // The file of the next Save or Load (for an offline device, its ConfigFile at start).
    const std::string& ConfigFileName() const noexcept { return config_file_; }
    void SetConfigFileName(std::string file) { config_file_ = std::move(file); }
    // Start an operation on the configuration file; nothing while one runs.
    void Save();
    void Load();
    TModuleOperation Operation() const noexcept;
    bool Busy() const noexcept { return Operation() != TModuleOperation::None; }
    // Called once when the running operation ends; cleared then.
    void SetCompletion(Completion done);
    // Its clients are told when an operation ends.
    devices::TServiceProvider& Provider() noexcept { return provider_; }
    // The status service of the device when it offers TFirmwareStatus; nullptr otherwise.
    TFirmwareStatus* FirmwareStatus() const;
    talk::TBasicTalkService* Talk() const noexcept { return talk_; }
    // The controller's (or configuration's) firmware release text shown in the questions.
    std::string ReleaseText() const;
    const std::string& OfflineRelease() const noexcept { return offline_release_; }

private:
    friend class TModuleSequencer;
    void StartOnline(bool& pending);
    void StartOffline();
    void NodesRead(const std::string& error);
    // Finds the description files and asks about substitutes; answers whether to go on.
    bool FindDescriptions();
    void LoadDescriptions();
    void ClearModules();

    talk::TBasicTalkService* talk_ = nullptr;
    std::vector<std::unique_ptr<TModuleItem>> modules_;
    std::vector<std::string> files_;
    std::vector<TDataInterface*> interfaces_;
    std::vector<std::pair<std::string, TDataInterface*>> type_index_;  // sorted by folded name
    TInfoNodeList nodes_;
    const TInfoNodeItem* program_node_ = nullptr;
    std::string config_file_;
    std::string offline_release_;
    devices::TServiceProvider provider_;
    std::unique_ptr<TModuleSequencer> sequencer_;
};

// Registers "ModuleService". The start-up calls it before "TalkService" is registered.
void RegisterModuleServices(devices::TDeviceManager& manager);

// The module service of a device, or nullptr.
TModuleService* FindModuleService(devices::TDevice& device);

}  // namespace tarvik::modules
