// The start-up's registration of the unit and drive service kinds.
#pragma once

#include "devices/device_manager.h"

namespace tarvik::units {

// Registers "UnitService" and "DriveService".
void RegisterUnitServices(devices::TDeviceManager& manager);

}  // namespace tarvik::units
