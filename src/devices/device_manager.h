// TDeviceManager: the registry of service kinds, the list of devices, the project tree's root and
// the provider that tells its clients when devices come and go. The main header of the devices
// library (tarvik_devices).
//
// The library holds the service framework (service.h, service_pool.h, execute_control.h), the
// shared guarded step (guarded_step.h), devices and their services. It links tarvik_runtime
// (tasks and signals), tarvik_debuglog (error lines), tarvik_script (profiles and device variables
// are script objects), nothing else; the main configuration comes in through
// TDeviceConfiguration, which the application's registry provides.
// Invariant: everything here runs on the main scheduler's thread, and no step of a provider,
// device or service lets a failure escape: it goes through GuardedStep to the error path.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "devices/device.h"
#include "devices/device_configuration.h"
#include "devices/model.h"
#include "devices/service.h"
#include "runtime/observer.h"


namespace tarvik::devices {

// A service kind: creates a service of the device from its service profile.
using TServiceClass = std::function<std::unique_ptr<TDeviceService>(TDevice&, script::TSLDictionary& profile)>;

template <typename T>
TServiceClass ServiceClassOf() {
    return [](TDevice& d, script::TSLDictionary& p) -> std::unique_ptr<TDeviceService> { return std::make_unique<T>(d, p); };
}

class TDeviceManager {
public:
    // `config` is the main configuration; its Devices section holds the profiles, and the
    // service profiles are found by their backslash paths from its root.
    explicit TDeviceManager(const TDeviceConfiguration& config);
    ~TDeviceManager();
    TDeviceManager(const TDeviceManager&) = delete;
    TDeviceManager& operator=(const TDeviceManager&) = delete;

    const char* ClassName() const { return "TDeviceManager"; }

    // The registry: sorted, names compared without regard to case.
    void RegisterDeviceService(std::string_view name, TServiceClass service_class);
    const TServiceClass& GetServiceClass(std::string_view name) const;
    std::vector<std::string> ServiceKinds() const;

    // Devices come in two steps, so that the services see the variables their caller sets:
    //   TDevice& d = manager.CreateDevice("BOX1", "TarvikOnline");  // listed, no services, no node
    //   d.SetVariable("PortName", "COM1");                            // UserName, Password, LoginData
    //   d.CreateServices();                                           // once per device
    //   d.StartupServices(done);  // reaching state 2 puts the node under "Project"
    // A start that fails (state 4) leaves the device listed but out of the tree; its caller
    // deletes it with DeleteDevice.
    TDevice& CreateDevice(const std::string& name, const std::string& profile_name);
    using TDeviceVariables = std::vector<std::pair<std::string, std::string>>;
    // The same three steps at once, for callers that have every variable at hand.
    TDevice& CreateDeviceWithServices(const std::string& name, const std::string& profile_name,
                                      const TDeviceVariables& variables = {});
    void DeleteDevice(TDevice* device);
    TDevice& GetDevice(std::string_view name) const;
    TDevice& GetDeviceAtIndex(int index) const;
    bool DeviceExists(std::string_view name) const;
    int DeviceCount() const noexcept { return static_cast<int>(devices_.size()); }
    TDeviceService& GetDeviceService(std::string_view device, std::string_view service) const;
    bool HasDeviceService(std::string_view device, std::string_view service) const;
    void ChangeDeviceName(std::string_view name, const std::string& caption);
    void RefreshDeviceName(TDevice& device);

    // A service profile by its backslash path in the main configuration.
    script::TSLDictionary& ServiceProfile(std::string_view path) const;

    TServiceProvider& Provider() noexcept { return provider_; }
    const TDeviceConfiguration& Configuration() const noexcept { return config_; }
    TModelItem& Root() noexcept { return root_; }
    bool Modified() const noexcept { return modified_; }
    void SetModified(bool m) noexcept { modified_ = m; }

    // Told when a device is added or deleted, or a device or one of its services changes state,
    // so that whoever waits for a device (a script waiting until it is ready) looks again.
    runtime::TObservable<> DeviceStatesChanged;

private:
    friend class TDevice;
    TDevice* Find(std::string_view name) const;
    // Called by a device whose start (or change to offline) ended in state 2: its node goes
    // under the root, once.
    void ShowDevice(TDevice& device);

    const TDeviceConfiguration& config_;
    std::vector<std::pair<std::string, TServiceClass>> registry_;  // sorted by folded name
    TServiceProvider provider_;
    TModelItem root_;
    bool modified_ = false;
    // Last: devices go first, while the provider and the root still exist.
    std::vector<std::unique_ptr<TDevice>> devices_;
};

}  // namespace tarvik::devices
