// The controller's operating time: whole hours and the milliseconds within the hour, running on
// the simulator's clock from the model's `OperatingHours`.
#pragma once

#include <cstdint>

namespace tarvik::sim {

constexpr uint32_t kMsPerHour = 3'600'000;

struct OperatingTime {
    uint32_t hours = 0;
    uint32_t ms = 0;  // below kMsPerHour
};

inline OperatingTime OperatingTimeAt(uint32_t start_hours, int64_t clock_us) {
    const uint64_t ms = clock_us > 0 ? static_cast<uint64_t>(clock_us) / 1000 : 0;
    return {static_cast<uint32_t>(start_hours + ms / kMsPerHour), static_cast<uint32_t>(ms % kMsPerHour)};
}

}  // namespace tarvik::sim
