// The enumerations of the oscilloscope settings: acquisition mode, trigger condition, the variable
// type codes a recording can sample, and the trigger events offered and named per type.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarvik::scope {

enum class TAcqMode : uint8_t { SingleShot = 0, Continuous = 1 };
enum class TTrigCond : uint8_t { None = 0, TrigA = 1, TrigB = 2, TrigAAndB = 3, TrigAOrB = 4 };

// The stored texts: "SingleShot", "Continuous"; "None", "TrigA", "TrigB", "TrigAAndB", "TrigAOrB".
const char* AcqModeName(TAcqMode mode) noexcept;
const char* TrigCondName(TTrigCond cond) noexcept;
// Exact match of the two names; false (mode unchanged) for any other text.
bool ParseAcqMode(std::string_view text, TAcqMode& mode) noexcept;
// Case-insensitive match of the five names; false (condition unchanged) for any other text.
bool ParseTrigCond(std::string_view text, TTrigCond& cond) noexcept;

// Variable type codes, as the variables service numbers them.
inline constexpr int32_t kVarSInt16 = 1;
inline constexpr int32_t kVarUInt16 = 2;
inline constexpr int32_t kVarSInt32 = 3;
inline constexpr int32_t kVarUInt32 = 4;
inline constexpr int32_t kVarSInt48 = 5;
inline constexpr int32_t kVarUInt48 = 6;
inline constexpr int32_t kVarBool16 = 7;
inline constexpr int32_t kVarBool = 10;
inline constexpr int32_t kVarSInt8 = 11;
inline constexpr int32_t kVarUInt8 = 12;

// Types whose samples are one bit (Bool16, Bool).
bool IsBitType(int32_t var_type) noexcept;
// Types whose samples are numbers (1 to 6, 11, 12).
bool IsNumericType(int32_t var_type) noexcept;
// The types a recording can sample: the numeric and the bit types.
inline bool IsRecordableType(int32_t var_type) noexcept { return IsBitType(var_type) || IsNumericType(var_type); }

struct TTriggerEvent {
    int32_t code;  // the bit pattern sent to the controller
    const char* name;
};

// The events the editor offers for a trigger variable of this type, in their order: the numeric
// list for types 1 to 4, 11 and 12, the bit list for 7 and 10, none for the others.
std::span<const TTriggerEvent> TriggerEventsOffered(int32_t var_type) noexcept;
// The display name of a stored event: looked up in the numeric list for types 1 to 6, 11 and
// 12, in the bit list for 7 and 10; empty for an unknown code or type.
std::string TriggerEventName(int32_t var_type, int32_t code);

}  // namespace tarvik::scope
