/*
 * Registers the parameter service kind with the devices, provides the parameter manager, registers
 * its parameter types, then reads its display settings from the configuration root.
 */
#include "params/subsystem.h"

#include "devices/device_configuration.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"

namespace tarvik::params {

const devices::TSubsystem kSubsystem{"params", [](devices::TSubsystems& s) {
    RegisterParameterServices(s.Devices());
    auto& manager = s.Provide(std::make_unique<TParameterManager>());
    RegisterParameterTypes(manager);
    manager.ReadDisplaySettings(s.Configuration().Root());
}};

}  // namespace tarvik::params
