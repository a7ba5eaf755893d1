// Trigger conditions of the simulated oscilloscope.
#include "scope_trigger.h"

namespace tarvik::sim {

// Reads the low `size` bytes of `raw` as two's complement: size 1 with raw 0x1FF keeps 0xFF, whose
// top bit fills the high bits, giving -1. Size 0, or 8 and over, takes raw unchanged.
int64_t SignExtend(uint64_t raw, unsigned size) {
    if (size == 0 || size >= 8) return static_cast<int64_t>(raw);
    const unsigned bits = 8 * size;
    raw &= (uint64_t{1} << bits) - 1;
    if ((raw >> (bits - 1)) & 1) raw |= ~uint64_t{0} << bits;
    return static_cast<int64_t>(raw);
}

bool TriggerFires(uint8_t event, int64_t previous, int64_t current, int64_t level) {
    // A sample equal to the level counts as above, so previous 4 then current 5 with level 5 is a
    // rising edge.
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
