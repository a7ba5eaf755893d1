/*
 * Turns controller time values into fixed-width text with snprintf. Entry times come from four
 * 16-bit words, and running times from separate hours and milliseconds. The hours are zero-padded
 * to at least six digits and may grow longer.
 */
#include "logs/log_time.h"

#include <cstdio>

namespace tarvik::logs {

namespace {

constexpr uint64_t kMsPerHour = 3'600'000;

}  // namespace

std::string LogTimeText(const TTimeWords& w) {
    // Example: mid_high 2, mid_low 0, low 1500 gives 7,201,500 ms, printed as "000002:00:01.500".
    // The lower 32-bit part may exceed an hour and carries into the hours through the divisions
    // below.
    const uint64_t hours = uint64_t{w.high} << 16 | w.mid_high;
    const uint64_t ms = hours * kMsPerHour + (uint64_t{w.mid_low} << 16 | w.low);
    char text[48];
    // A precision of 6 on an integer pads with zeros to six digits but never truncates, so a
    // larger hour count prints all its digits.
    std::snprintf(text, sizeof text, "%6.6llu:%2.2llu:%2.2llu.%3.3llu", static_cast<unsigned long long>(ms / kMsPerHour),
                  static_cast<unsigned long long>(ms / 60'000 % 60), static_cast<unsigned long long>(ms / 1000 % 60),
                  static_cast<unsigned long long>(ms % 1000));
    return text;
}

std::string ControllerTimeText(uint64_t hours, uint64_t ms) {
    // Example: hours 5 and ms 3,725,000 become hours 6 and ms 125,000, printed as "000006:02:05".
    hours += ms / kMsPerHour;
    ms %= kMsPerHour;
    char text[40];
    std::snprintf(text, sizeof text, "%6.6llu:%2.2llu:%2.2llu", static_cast<unsigned long long>(hours),
                  static_cast<unsigned long long>(ms / 60'000), static_cast<unsigned long long>(ms / 1000 % 60));
    return text;
}

}  // namespace tarvik::logs
