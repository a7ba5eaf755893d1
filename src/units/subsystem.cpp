/*
 * Provides the unit manager, loads its units table, then registers the unit and drive service
 * kinds.
 */
#include "units/subsystem.h"

#include "units/register_units.h"
#include "units/unit_manager.h"

namespace tarvik::units {

const devices::TSubsystem kSubsystem{"units", [](devices::TSubsystems& s) {
    auto& manager = s.Provide(std::make_unique<TUnitManager>());
    // Load has already reported each of its errors, so its answer is dropped here.
    manager.Load(TUnitManager::kUnitsTable);
    RegisterUnitServices(s.Devices());
}};

}  // namespace tarvik::units
