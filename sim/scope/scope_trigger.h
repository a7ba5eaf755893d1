// Trigger conditions of the simulated oscilloscope: the event code's bits, each a condition on
// two consecutive samples of the trigger variable, any of them firing the trigger.
#pragma once

#include <cstdint>

namespace tarvik::sim {

// The event code as sent after 0x80 in a trigger set-up; "Any edge" (0x11), "Greater or equal"
// (0x0C) and "Less or equal" (0x06) are two bits each.
enum ScopeEventBit : uint8_t {
    kEventFalling = 0x01,
    kEventLess = 0x02,
    kEventEqual = 0x04,
    kEventGreater = 0x08,
    kEventRising = 0x10,
    kEventFalse = 0x20,
    kEventTrue = 0x40,
};

// Whether a trigger with `event` fires at the sample `current` that follows `previous`. Edges
// are crossings of the level: rising when the previous sample is below it and the current one
// at or above it, falling the other way round. The comparisons, true (not 0) and false (0) look
// at the current sample only. A bit trigger passes its bit as 0 or 1 and the level 1.
bool TriggerFires(uint8_t event, int64_t previous, int64_t current, int64_t level);

}  // namespace tarvik::sim
