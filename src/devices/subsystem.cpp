/*
 * Reaches the configuration through the device manager, and at the close drops kept objects from
 * the back, so later subsystems' objects go first.
 */
#include "devices/subsystem.h"

#include "devices/device_manager.h"

namespace tarvik::devices {

TSubsystems::TSubsystems(TDeviceManager& devices) : devices_(devices) {}

TSubsystems::~TSubsystems() {
    while (!kept_.empty()) kept_.pop_back();
}

const TDeviceConfiguration& TSubsystems::Configuration() const noexcept { return devices_.Configuration(); }

}  // namespace tarvik::devices
