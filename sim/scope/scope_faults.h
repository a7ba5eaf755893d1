// Faults of the simulated oscilloscope, given as "scope=NAME[:N]" items of the fault list.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvik::sim {

struct ScopeFaults {
    // How many of the next recordings (arms) each fault spoils; kEveryRecording for all of them.
    static constexpr uint32_t kEveryRecording = UINT32_MAX;
    uint32_t noStartEvent = 0;   // "no-start-event": no event 0 when sampling starts
    uint32_t endBeforeArm = 0;   // "end-before-arm": the recording is done at once and its events
                                 // 0 and 2 go out before the answer to the arm command
    uint32_t statusError = 0;    // "status-error": the status query answers bit 1 (error)
    uint32_t badAddress = 0;     // "bad-address": every channel but the first answers an address
                                 // outside the memory, so its upload fails after channel 0's
    uint32_t periodNs = 0;       // "period:NS": after 85 00 08 the base period becomes NS (event 3)
};

// Adds one item's value (after "scope=") to `faults`; false when it is not one of the above.
bool ParseScopeFault(std::string_view value, ScopeFaults& faults);

}  // namespace tarvik::sim
