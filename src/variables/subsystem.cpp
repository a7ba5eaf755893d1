/*
 * Registers the variables subsystem for start-up. When it runs, it registers the variable service
 * kind with the devices and hands a new variable manager to the subsystems. It then registers the
 * item classes on that manager and has it read its view settings from the configuration's
 * "Variable" entry.
 */
#include "variables/subsystem.h"

#include "devices/device_configuration.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tarvik::variables {

const devices::TSubsystem kSubsystem{"variables", [](devices::TSubsystems& s) {
    RegisterVariableServices(s.Devices());
    auto& manager = s.Provide(std::make_unique<TVariableManager>());
    RegisterVariableClasses(manager);
    manager.ReadViewSettings(script::TryCast<script::TSLDictionary>(s.Configuration().Root().Find("Variable")));
}};

}  // namespace tarvik::variables
