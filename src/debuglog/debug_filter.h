// TDebugFilter, one entry of the debug manager's filter list, and the rule that walks the list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarvik::debuglog {

enum class TDebugFilterAction : uint8_t { None = 0, Allow = 1, Deny = 2 };

struct TDebugFilter {
    std::string caption = "New Filter";
    uint16_t code = 0;
    uint16_t mask = 0;
    uint8_t action = 0;  // a TDebugFilterAction; other values are kept and shown as "Unknown"

    bool Matches(uint16_t id) const noexcept { return (id & mask) == (code & mask); }
};

// "None", "Allow", "Deny", else "Unknown".
std::string_view ActionName(uint8_t action) noexcept;

// The list a new manager starts with: allow everything but the status telegram's traces.
std::vector<TDebugFilter> DefaultDebugFilters();

// Walks the list first to last: a matching entry with a non-zero action replaces the decision,
// so the last matching entry with an action wins. Starts as None.
TDebugFilterAction DecideFilter(const std::vector<TDebugFilter>& filters, uint16_t id) noexcept;

// Four upper-case hexadecimal digits, as the debug window and the filter editor show ids.
std::string Hex4(uint16_t value);

// "[XXXX] text": the line as the debug window shows it.
std::string FormatDebugLine(uint16_t id, std::string_view text);

}  // namespace tarvik::debuglog
