// Parsing of the oscilloscope's fault items.
#include "sim/scope/scope_faults.h"

#include <charconv>

namespace tarvik::sim {

namespace {

// Only a whole decimal string for a positive number that fits 32 bits is accepted: "3" passes,
// while "", "0", "3x" and "-1" fail.
bool Count(std::string_view text, uint32_t& value) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return !text.empty() && ec == std::errc() && end == text.data() + text.size() && value > 0;
}

}  // namespace

bool ParseScopeFault(std::string_view value, ScopeFaults& faults) {
    const size_t colon = value.find(':');
    const std::string_view name = value.substr(0, colon);
    const std::string_view count = colon == std::string_view::npos ? std::string_view() : value.substr(colon + 1);
    // Without ":N" the fault spoils every recording.
    uint32_t n = ScopeFaults::kEveryRecording;
    // "period" needs ":NS"; on its own the count is empty and parsing fails.
    if (name == "period") return Count(count, faults.periodNs);
    if (colon != std::string_view::npos && !Count(count, n)) return false;
    if (name == "no-start-event") faults.noStartEvent = n;
    else if (name == "end-before-arm") faults.endBeforeArm = n;
    else if (name == "status-error") faults.statusError = n;
    else if (name == "bad-address") faults.badAddress = n;
    else return false;
    return true;
}

}  // namespace tarvik::sim
