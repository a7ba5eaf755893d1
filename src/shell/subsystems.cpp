#include "shell/subsystems.h"

#include "curves/subsystem.h"
#include "loader/subsystem.h"
#include "logs/subsystem.h"
#include "modules/subsystem.h"
#include "motion/subsystem.h"
#include "params/subsystem.h"
#include "scope/subsystem.h"
#include "status/subsystem.h"
#include "talk/subsystem.h"
#include "units/subsystem.h"
#include "variables/subsystem.h"

namespace tarvik::shell {

std::span<const devices::TSubsystem* const> Subsystems() {
    // Kinds before the managers that use them; the unit manager last, since its table's errors
    // are shown and start-up goes on.
    static const devices::TSubsystem* const rows[]{
        &modules::kSubsystem,   &status::kSubsystem, &talk::kSubsystem,  &params::kSubsystem, &loader::kSubsystem,
        &variables::kSubsystem, &logs::kSubsystem,   &scope::kSubsystem, &curves::kSubsystem, &motion::kSubsystem, &units::kSubsystem,
    };
    return rows;
}

}  // namespace tarvik::shell
