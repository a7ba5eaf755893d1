// TDeviceService: the base of every service of a device, its states and the helpers services use
// to find the services they need.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "devices/model.h"
#include "script/objects/array.h"
#include "script/objects/dictionary.h"

namespace tarvik::devices {

class TDevice;

enum class TServiceState : uint8_t { Stopped = 0, Starting = 1, Started = 2, Stopping = 3, Error = 4 };

class TDeviceService {
public:
    using StateChangeEvent = std::function<void(TDeviceService&, TServiceState)>;
    using ChangeEvent = std::function<void(TDeviceService& sender)>;

    // The constructor the registry of service kinds calls: the device and the service profile.
    TDeviceService(TDevice& device, script::TSLDictionary& profile);
    virtual ~TDeviceService();
    TDeviceService(const TDeviceService&) = delete;
    TDeviceService& operator=(const TDeviceService&) = delete;

    virtual const char* ClassName() const { return "TDeviceService"; }

    // Set-up that needs the finished object: once, right after creation, before the device lists the service.
    virtual void Initialize() {}
    // Brings the service up; acts in states 0 and 1 only. Reaches 2 (or 4) at once, or sets 1 and pending and
    // changes the state later, which wakes the device.
    virtual void Start(bool& pending) = 0;
    // Takes the service down; acts in states 2 and 4; the same protocol, ending in 0.
    virtual void Stop(bool& pending) = 0;
    // Immediate shutdown, when there is no time for a stop sequence.
    virtual void Kill() = 0;
    // Service-specific named information, answered by the service that knows the name.
    virtual void GetInfo(const std::string& name, std::string& value, bool& handled);
    // What a long start or procedure is doing now, for a person waiting ("reading parameters 345
    // of 1704"); empty when there is nothing to say.
    virtual std::string ProgressText() const { return {}; }
    // Switches from the controller to the offline copy (the connection is lost or given up).
    virtual void ChangeToOffline(bool& pending);

    // GetInfo first; then "ServiceStatus", "ServiceName", "DeviceName"; otherwise "".
    std::string GetServiceInfo(const std::string& name);

    // Stores the state, then calls the state-change event. Leaving state 4 forgets the failure.
    void SetState(TServiceState state);
    TServiceState State() const noexcept { return state_; }
    // What put the service in state 4, when it said; a failed login reports it.
    const std::string& FailureText() const noexcept { return failure_text_; }
    // Logs the text at error level, keeps it as the failure text and sets state 4.
    void Fail(const std::string& text);

    // The services this one needs. A missing one is logged as an error naming both services and
    // puts this service in state 4; answers false then. Call from Start.
    bool RequiredServicesExist(std::initializer_list<const char*> names);
    // Whether every named service of the device has started.
    bool RequiredServicesStarted(std::initializer_list<const char*> names) const;

    // Calls every link's event in list order.
    void NotifyChange();
    void AddChangeLink(ChangeEvent event) { change_links_.push_back(std::move(event)); }

    TDevice& Device() const noexcept { return device_; }
    const std::string& Name() const noexcept { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& Caption() const noexcept { return caption_; }
    script::TSLDictionary& Profile() const noexcept { return *profile_; }
    const TPropertyList& Properties() const noexcept { return properties_; }

    StateChangeEvent OnStateChange;

private:
    TDevice& device_;
    std::string name_;
    std::string caption_;
    script::Ref<script::TSLDictionary> profile_;
    TServiceState state_ = TServiceState::Stopped;
    std::string failure_text_;
    std::vector<ChangeEvent> change_links_;
    TPropertyList properties_;
};

// "Stopped", "Starting", "Started", "Stopping", "Error", "Unknown" for other values.
std::string_view StateText(uint8_t state) noexcept;

// Fills a property list: the group, a read-only "Name" showing `caption`, and the help texts of
// the profile's HelpTextDict (when present and a dictionary of strings).
void BuildPropertyList(TPropertyList& list, std::string group, std::function<std::string()> caption,
                       const script::TSLDictionary& profile);

}  // namespace tarvik::devices
