// The debug filter rule and the line format.
#include "debuglog/debug_filter.h"

namespace tarvik::debuglog {

// Takes the raw byte, so values outside the three names print as Unknown.
std::string_view ActionName(uint8_t action) noexcept {
    switch (action) {
        case 0: return "None";
        case 1: return "Allow";
        case 2: return "Deny";
        default: return "Unknown";
    }
}

// DecideFilter lets the last matching filter decide. Listing the two Deny rows after the Allow row
// therefore makes them win for their ids.
std::vector<TDebugFilter> DefaultDebugFilters() {
    return {
        {"allow all debug messages", 0x0000, 0x0000, static_cast<uint8_t>(TDebugFilterAction::Allow)},
        {"deny status request", 0x0103, 0xFFFF, static_cast<uint8_t>(TDebugFilterAction::Deny)},
        {"deny status response", 0x0203, 0xFFFF, static_cast<uint8_t>(TDebugFilterAction::Deny)},
    };
}

TDebugFilterAction DecideFilter(const std::vector<TDebugFilter>& filters, uint16_t id) noexcept {
    // Filters with action 0 are skipped, and a later match overwrites an earlier one. With no
    // match the result is None.
    uint8_t decision = 0;
    for (const TDebugFilter& f : filters)
        if (f.action != 0 && f.Matches(id)) decision = f.action;
    // An unknown action value matches but decides neither way: only Allow shows a line.
    switch (decision) {
        case 1: return TDebugFilterAction::Allow;
        case 2: return TDebugFilterAction::Deny;
        default: return TDebugFilterAction::None;
    }
}

std::string Hex4(uint16_t value) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out(4, '0');
    // Fills the digits from the right, four bits each; for example, 0x0103 gives "0103".
    for (int i = 3; i >= 0; --i, value >>= 4) out[static_cast<size_t>(i)] = digits[value & 15];
    return out;
}

std::string FormatDebugLine(uint16_t id, std::string_view text) {
    std::string line;
    // The 7 covers "[", the four hex digits and "] ".
    line.reserve(7 + text.size());
    line += '[';
    line += Hex4(id);
    line += "] ";
    line += text;
    return line;
}

}  // namespace tarvik::debuglog
