// The value formats parameters are shown and entered in, the value text record, and the number
// texts of the formats.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::values {

enum class TValueFormat : uint8_t { Scaled, Dec, Hex, Bin };

// "DEC", "HEX" and "BIN" (exact); any other text, the empty one included, is "SCALED".
TValueFormat ValueFormatOf(std::string_view name) noexcept;
const char* ValueFormatName(TValueFormat format) noexcept;

// A value as a view shows it: the value text (at most 64 characters) and the unit caption (at
// most 31); longer texts are cut.
struct TValueText {
    static constexpr size_t kValueLength = 64;
    static constexpr size_t kUnitLength = 31;
    std::string value;
    std::string unit;
    void Set(std::string_view value_text, std::string_view unit_caption = {});
};

// `digits` upper-case hexadecimal digits of the low bits of value (more when it needs more).
std::string HexDigits(uint64_t value, int digits);
// The low `digits` bits of value, most significant first.
std::string BinDigits(uint64_t value, int digits);
// Decimal or "$" and hexadecimal digits, read as a signed 32-bit integer; raises "'<text>' is
// not a valid integer value" for anything else ("h" suffixes, blanks, values beyond 32 bits).
int64_t ParseInt32Text(std::string_view text);
// Every "1" at position p (from 1) of a text of length L adds 2 to the power L − p; other
// characters count 0. Accumulated in 64 bits: a value of 2^63 or more sets `overflow`.
uint64_t ParseBinText(std::string_view text, bool& overflow) noexcept;

}  // namespace tarvik::values
