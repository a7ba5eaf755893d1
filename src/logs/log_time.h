// The texts of controller times: an entry's time from its four 16-bit time words, and the
// controller's running time from its hours (6080) and milliseconds within the hour (6081).
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::logs {

struct TTimeWords {
    uint16_t low = 0, mid_low = 0, mid_high = 0, high = 0;
};

// Milliseconds = (high × 65536 + mid-high) × 3600000 + mid-low × 65536 + low, as
// "hhhhhh:mm:ss.mmm" (hours at least six digits).
std::string LogTimeText(const TTimeWords& words);
// "hhhhhh:mm:ss"; milliseconds of an hour or more carry into the hours.
std::string ControllerTimeText(uint64_t hours, uint64_t ms);

}  // namespace tarvik::logs
