// Conversions between numbers and text: "." as decimal point whatever the locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::script {

// Decimal with optional sign, or "$" and hexadecimal digits; raises "'%s' is not a valid integer
// value" for anything else or a value outside the signed 64-bit range.
int64_t ParseInteger(std::string_view text);
// A real with "." as decimal point and an optional exponent; raises "'%s' is not a valid floating
// point value" for anything else or a value that is not finite.
double ParseReal(std::string_view text);
// The longest real without sign and exponent ("digits.digits", the fraction may be empty) at the
// start of text, converted exactly; answers its length, 0 when text does not start with one or
// the value is not finite. For readers that find the end of a number by converting it.
size_t ParseFixedPrefix(std::string_view text, double& value) noexcept;
// The general format: at most 15 significant digits, no trailing zeros, exponent only outside
// 1E-5 .. 1E14 ("1E-7", "0.00001", "3.93700787401575E-6", "1E15"). Every real the program shows
// as text goes through it.
std::string FormatGeneral(double value);
// The same rounded to `significant` digits (1 to 15), for texts that must stay short.
std::string FormatGeneral(double value, int significant);
// The notation's fixed format "0.0##############".
std::string FormatFixed15(double value);
// The same into out, which holds kFixed15Capacity bytes; answers the length.
inline constexpr size_t kFixed15Capacity = 400;
size_t FormatFixed15(double value, char* out);
// The conversion failures, for readers that find a number text incomplete before converting it.
[[noreturn]] void ThrowNotInteger(std::string_view text);
[[noreturn]] void ThrowNotReal(std::string_view text);
// Truncates toward zero; raises "'%s' is not a valid integer value" when it does not fit.
int64_t TruncToInt64(double value);
// Rounds to nearest, ties to even; raises like TruncToInt64.
int64_t RoundToInt64(double value);

}  // namespace tarvik::script
