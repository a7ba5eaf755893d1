// Trigger conditions of the simulated oscilloscope.
#include "sim/scope/scope_trigger.h"

namespace tarvik::sim {

bool TriggerFires(uint8_t event, int64_t previous, int64_t current, int64_t level) {
    // Event bits combine by OR, and an edge treats level or more as above: with level 5, going
    // from 4 to 5 is rising and from 5 to 4 is falling.
    const bool was_above = previous >= level, is_above = current >= level;
    return ((event & kEventRising) && !was_above && is_above) ||
           ((event & kEventFalling) && was_above && !is_above) ||
           ((event & kEventGreater) && current > level) ||
           ((event & kEventEqual) && current == level) ||
           ((event & kEventLess) && current < level) ||
           ((event & kEventTrue) && current != 0) ||
           ((event & kEventFalse) && current == 0);
}

}  // namespace tarvik::sim
