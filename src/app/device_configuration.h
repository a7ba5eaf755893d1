// The main configuration registry as the devices see it.
#pragma once

#include "app/program_registry.h"
#include "devices/device_configuration.h"

namespace tarvik::app {

// Lets devices read the program registry through the device configuration interface; both lookups
// pass straight through to it.
class TRegistryDeviceConfiguration final : public devices::TDeviceConfiguration {
public:
    explicit TRegistryDeviceConfiguration(const TProgramRegistry& registry) : registry_(registry) {}
    script::TSLDictionary& Root() const override { return registry_.Root(); }
    script::TSLDictionary* GetDirKey(std::string_view path) const override { return registry_.GetDirKey(path); }

private:
    // Held by reference: the registry must outlive this object.
    const TProgramRegistry& registry_;
};

}  // namespace tarvik::app
