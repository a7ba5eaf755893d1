// TDevice: one controller the user works with, and the services created from its profile, which
// its own task starts, stops and switches offline in passes.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devices/device_service.h"
#include "devices/model.h"
#include "runtime/task.h"
#include "runtime/task_control.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::devices {

class TDeviceManager;

// The view kind of a device's node in the project tree.
inline constexpr const char* kDeviceView = "Device";

enum class TDeviceType : uint8_t { Unknown = 0, Online = 1, Offline = 2, Archive = 3 };
enum class TDeviceState : uint8_t {
    Stopped = 0, Starting = 1, Started = 2, Stopping = 3, Error = 4, Destroying = 5, GoingOffline = 6
};
enum class TDeviceInterface : uint8_t { RS232 = 0, CAN = 1, OfflineFile = 2 };

class TDevice {
public:
    using CompletionEvent = std::function<void(TDevice&)>;

    // Reads the type and the initial variables from the profile and starts the device's task.
    // The services are created by CreateServices, after the caller set the variables.
    TDevice(TDeviceManager& manager, script::TSLDictionary& profile, std::string name);
    ~TDevice();
    TDevice(const TDevice&) = delete;
    TDevice& operator=(const TDevice&) = delete;

    const char* ClassName() const { return "TDevice"; }

    // Creates the services of the profile's Services in order; a failing entry is logged and
    // left out. Once per device: another call raises "%s.CreateServices: the services of
    // device '%s' are already created".
    void CreateServices();
    TDeviceService& CreateService(const std::string& name, script::TSLDictionary& service_profile);
    TDeviceService& GetService(std::string_view name) const;
    bool HasService(std::string_view name) const;
    TDeviceService* FindService(std::string_view name) const;
    int ServiceCount() const noexcept { return static_cast<int>(services_.size()); }
    TDeviceService& ServiceAt(int index) const { return *services_.at(static_cast<size_t>(index)); }

    // The sequences; each raises "%s.<operation>: device not ready" in a state it cannot start
    // from, and calls `done` once when it ends.
    void StartupServices(CompletionEvent done);
    void ShutDownServices(CompletionEvent done);
    void ChangeToOffline(CompletionEvent done);
    void ServiceStateChanged(TDeviceService& service, TServiceState state);

    void SetVariable(const std::string& name, const std::string& value);
    std::string GetVariable(const std::string& name) const;
    std::string GetDisplayText() const;

    TDeviceManager& Manager() const noexcept { return manager_; }
    const std::string& Name() const noexcept { return name_; }
    const std::string& Caption() const noexcept { return caption_; }
    void SetCaption(std::string caption) { caption_ = std::move(caption); }
    TDeviceType Type() const noexcept { return type_; }
    TDeviceState State() const noexcept { return state_; }
    TDeviceInterface Interface() const noexcept { return interface_; }
    void SetInterface(TDeviceInterface i) noexcept { interface_ = i; }
    uint32_t CanMacId() const noexcept { return can_mac_id_; }
    void SetCanMacId(uint32_t id) noexcept { can_mac_id_ = id; }
    script::TSLDictionary& Profile() const noexcept { return *profile_; }
    TModelItem& Node() noexcept { return node_; }
    const TPropertyList& Properties() const noexcept { return properties_; }

private:
    void Work(runtime::TMxTask& task);
    void StartStep();
    void StopStep();
    void OfflineStep();
    void Complete();
    void Fail(const std::string& message);
    void EnterStarted();
    // Stores the state and tells the manager's followers.
    void SetState(TDeviceState state);

    TDeviceManager& manager_;
    std::string name_;
    std::string caption_;
    script::Ref<script::TSLDictionary> profile_;
    TDeviceType type_ = TDeviceType::Unknown;
    TDeviceInterface interface_ = TDeviceInterface::RS232;
    uint32_t can_mac_id_ = 0;
    std::vector<std::unique_ptr<TDeviceService>> services_;
    bool services_created_ = false;
    int index_ = 0;
    TDeviceService* current_ = nullptr;
    bool retry_ = false;
    int pass_ = 0;
    // Going offline: the current service's pending change was asked for, so its state change
    // ends the visit instead of asking again.
    bool offline_called_ = false;
    TDeviceState state_ = TDeviceState::Stopped;
    CompletionEvent completion_;
    script::Ref<script::TSLDictionary> variables_;
    TModelItem node_;
    TPropertyList properties_;
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: destroyed first
};

}  // namespace tarvik::devices
