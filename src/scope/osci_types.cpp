// The oscilloscope's enumeration names and trigger event lists.
#include "scope/osci_types.h"

#include "platform/text_format.h"

namespace tarvik::scope {

namespace {

constexpr const char* kAcqModeNames[] = {"SingleShot", "Continuous"};
constexpr const char* kTrigCondNames[] = {"None", "TrigA", "TrigB", "TrigAAndB", "TrigAOrB"};

constexpr TTriggerEvent kNumericEvents[] = {
    {16, "Rising edge"}, {1, "Falling edge"}, {17, "Any edge"},  {8, "Greater than"},
    {2, "Less than"},    {12, "Greater or equal"}, {6, "Less or equal"}, {4, "Equal"},
};
constexpr TTriggerEvent kBitEvents[] = {
    {16, "Rising edge"}, {1, "Falling edge"}, {17, "Any edge"}, {64, "True"}, {32, "False"},
};

// Bit types are tested first, and a type that is neither bit nor numeric gets an empty span, so
// both callers below answer nothing for it.
std::span<const TTriggerEvent> NamingList(int32_t var_type) noexcept {
    if (IsBitType(var_type)) return kBitEvents;
    if (IsNumericType(var_type)) return kNumericEvents;
    return {};
}

}  // namespace

const char* AcqModeName(TAcqMode mode) noexcept { return kAcqModeNames[static_cast<int>(mode)]; }
const char* TrigCondName(TTrigCond cond) noexcept { return kTrigCondNames[static_cast<int>(cond)]; }

bool ParseAcqMode(std::string_view text, TAcqMode& mode) noexcept {
    // The bound 2 is the size of kAcqModeNames, and the matching index becomes the enum value, so
    // the names must stay in the enum's numeric order.
    for (int i = 0; i < 2; ++i)
        if (text == kAcqModeNames[i]) {
            mode = static_cast<TAcqMode>(i);
            return true;
        }
    return false;
}

bool ParseTrigCond(std::string_view text, TTrigCond& cond) noexcept {
    // The same scheme over the five condition names, but compared ignoring case, so "trigaorb"
    // parses as TrigAOrB.
    for (int i = 0; i < 5; ++i)
        if (EqualsIgnoreCase(text, kTrigCondNames[i])) {
            cond = static_cast<TTrigCond>(i);
            return true;
        }
    return false;
}

bool IsBitType(int32_t var_type) noexcept { return var_type == kVarBool16 || var_type == kVarBool; }

bool IsNumericType(int32_t var_type) noexcept {
    // Codes 1 to 6 form one range and 11 and 12 are tested singly, so 7 to 10 are never numeric.
    return (var_type >= kVarSInt16 && var_type <= kVarUInt48) || var_type == kVarSInt8 || var_type == kVarUInt8;
}

std::span<const TTriggerEvent> TriggerEventsOffered(int32_t var_type) noexcept {
    // The 48-bit types are named but not offered.
    if (var_type == kVarSInt48 || var_type == kVarUInt48) return {};
    return NamingList(var_type);
}

// This uses NamingList rather than TriggerEventsOffered, so a stored event on a 48-bit variable
// still gets its name; the first entry with the code is taken.
std::string TriggerEventName(int32_t var_type, int32_t code) {
    for (const TTriggerEvent& e : NamingList(var_type))
        if (e.code == code) return e.name;
    return {};
}

}  // namespace tarvik::scope
