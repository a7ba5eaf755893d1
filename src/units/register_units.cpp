// Registration of the unit and drive service kinds.
#include "units/register_units.h"

#include "units/drive_service.h"
#include "units/unit_service.h"

namespace tarvik::units {

void RegisterUnitServices(devices::TDeviceManager& manager) {
    manager.RegisterDeviceService("UnitService", devices::ServiceClassOf<TUnitService>());
    manager.RegisterDeviceService("DriveService", devices::ServiceClassOf<TDriveService>());
}

}  // namespace tarvik::units
