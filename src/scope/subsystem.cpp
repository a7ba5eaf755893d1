/*
 * Registers the oscilloscope library at start-up: it registers the oscilloscope services on the
 * devices, installs the data interface, then provides a TOsciManager built from the
 * configuration's "Oscilloscope" directory key.
 */
#include "scope/subsystem.h"

#include "devices/device_configuration.h"
#include "scope/osci_data_interface.h"
#include "scope/osci_manager.h"
#include "scope/osci_service.h"

namespace tarvik::scope {

const devices::TSubsystem kSubsystem{"scope", [](devices::TSubsystems& s) {
    RegisterOsciServices(s.Devices());
    InstallOsciDataInterface();
    s.Provide(std::make_unique<TOsciManager>(s.Configuration().GetDirKey("Oscilloscope")));
}};

}  // namespace tarvik::scope
