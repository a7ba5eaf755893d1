// TTalkInterfaceFactory: makes Talk interfaces for devices by name. One exists per process,
// registered in the object registry as "TalkInterfaceFactory" while the start-up's device
// manager lives; the script classes reach the Talk interface through it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "talk/talk_interface.h"

namespace tarvik::devices {
class TDeviceManager;
}

namespace tarvik::talk {

inline constexpr const char* kTalkInterfaceFactoryName = "TalkInterfaceFactory";

class TTalkInterfaceFactory {
public:
    virtual ~TTalkInterfaceFactory() = default;
    // Slot 0: an interface bound to the device's "TalkService" (the device manager's errors
    // propagate; a service of another class raises a type error). The factory keeps it until
    // ReleaseInterface.
    virtual TTalkInterface& CreateInterface(const std::string& device_name) = 0;
    // Slot 1: frees it; its actor goes back to the pool (once its answer has come).
    virtual void ReleaseInterface(TTalkInterface& interface) = 0;
};

class TTalkInterfaceFactoryImplementation final : public TTalkInterfaceFactory {
public:
    // Registers itself under kTalkInterfaceFactoryName; unregisters when it goes.
    explicit TTalkInterfaceFactoryImplementation(devices::TDeviceManager& devices);
    ~TTalkInterfaceFactoryImplementation() override;
    TTalkInterfaceFactoryImplementation(const TTalkInterfaceFactoryImplementation&) = delete;
    TTalkInterfaceFactoryImplementation& operator=(const TTalkInterfaceFactoryImplementation&) = delete;

    const char* ClassName() const { return "TTalkInterfaceFactoryImplementation"; }
    TTalkInterface& CreateInterface(const std::string& device_name) override;
    // Raises "%s.ReleaseInterface: unknown interface" for one it did not make.
    void ReleaseInterface(TTalkInterface& interface) override;
    size_t InterfaceCount() const noexcept { return interfaces_.size(); }

private:
    devices::TDeviceManager& devices_;
    std::vector<std::unique_ptr<TTalkInterface>> interfaces_;
};

// The registered factory; raises "TalkInterfaceFactory not created!" when there is none.
TTalkInterfaceFactory& CurrentTalkInterfaceFactory();

}  // namespace tarvik::talk
