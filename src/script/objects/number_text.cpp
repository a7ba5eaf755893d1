// Locale-free number conversions built on std::to_chars / std::from_chars.
#include "script/objects/number_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {
namespace {

[[noreturn]] void NotInteger(std::string_view text) { ThrowNotInteger(text); }
[[noreturn]] void NotReal(std::string_view text) { ThrowNotReal(text); }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Whether a real text without sign that did not fit a double was too small rather than too
// large: the decimal exponent of its first significant digit is negative. The digits are
// counted, not converted, so no length of text can overflow the estimate.
bool Underflows(std::string_view s) {
    int64_t leading = 0;  // digits before the point, after leading zeros
    int64_t zeros = 0;    // zeros after the point before the first significant digit
    bool significant = false;
    bool fraction = false;
    size_t i = 0;
    for (; i < s.size() && s[i] != 'e' && s[i] != 'E'; ++i) {
        if (s[i] == '.') {
            fraction = true;
        } else if (!significant && s[i] == '0') {
            if (fraction) ++zeros;
        } else {
            significant = true;
            if (!fraction) ++leading;
        }
    }
    int64_t exponent = 0;
    if (i < s.size()) {
        std::string_view e = s.substr(i + 1);
        const bool minus = !e.empty() && e[0] == '-';
        if (!e.empty() && (e[0] == '-' || e[0] == '+')) e.remove_prefix(1);
        for (char c : e) exponent = std::min<int64_t>(exponent * 10 + (c - '0'), int64_t{1} << 40);
        if (minus) exponent = -exponent;
    }
    const int64_t magnitude = leading > 0 ? leading - 1 : -(zeros + 1);
    return magnitude + exponent < 0;
}

// 2^63 as a double: the first value outside the signed 64-bit range.
constexpr double kTwoPow63 = 9223372036854775808.0;

}  // namespace

void ThrowNotInteger(std::string_view text) {
    throw Exception(Format("'%s' is not a valid integer value", text));
}

void ThrowNotReal(std::string_view text) {
    throw Exception(Format("'%s' is not a valid floating point value", text));
}

int64_t ParseInteger(std::string_view text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) NotInteger(text);
    if (s[0] == '$') {
        s.remove_prefix(1);
        if (s.empty() || negative || text[0] == '+') NotInteger(text);
        uint64_t value = 0;
        for (char c : s) {
            int d = HexDigit(c);
            if (d < 0 || value > (UINT64_MAX >> 4)) NotInteger(text);
            value = (value << 4) | static_cast<uint64_t>(d);
        }
        if (value > static_cast<uint64_t>(INT64_MAX)) NotInteger(text);
        return static_cast<int64_t>(value);
    }
    uint64_t magnitude = 0;
    for (char c : s) {
        if (c < '0' || c > '9') NotInteger(text);
        uint64_t d = static_cast<uint64_t>(c - '0');
        if (magnitude > (UINT64_MAX - d) / 10) NotInteger(text);
        magnitude = magnitude * 10 + d;
    }
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
    if (magnitude > limit) NotInteger(text);
    if (negative) return static_cast<int64_t>(0 - magnitude);
    return static_cast<int64_t>(magnitude);
}

double ParseReal(std::string_view text) {
    std::string_view s = text;
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    // Only digits, one point, and an exponent; from_chars would also take "inf" and "nan".
    if (s.empty() || !((s[0] >= '0' && s[0] <= '9') || s[0] == '.')) NotReal(text);
    double value = 0.0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (end != s.data() + s.size()) NotReal(text);
    // A value too small for a double is zero, as the hardware would round it; too large fails.
    if (ec == std::errc::result_out_of_range && Underflows(s)) value = 0.0;
    else if (ec != std::errc() || !std::isfinite(value)) NotReal(text);
    return negative ? -value : value;
}

size_t ParseFixedPrefix(std::string_view text, double& value) noexcept {
    // The fixed format reads neither a sign nor an exponent, nor "inf" and "nan" after a digit.
    if (text.empty() || text[0] < '0' || text[0] > '9') return 0;
    const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error != std::errc() || !std::isfinite(value)) return 0;
    return static_cast<size_t>(stop - text.data());
}

std::string FormatGeneral(double value) { return FormatGeneral(value, 15); }

std::string FormatGeneral(double value, int significant) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    if (value == 0.0) return "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, std::clamp(significant, 1, 15) - 1);
    *res.ptr = '\0';
    // buf: [-]d.ddddddddddddddde[+-]xx
    const char* p = buf;
    bool negative = *p == '-';
    if (negative) ++p;
    std::string digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.') digits += *p;
    int exponent = std::atoi(p + 1);
    while (digits.size() > 1 && digits.back() == '0') digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent <= 14) {
        if (exponent < 0) {
            out += "0.";
            out.append(static_cast<size_t>(-exponent - 1), '0');
            out += digits;
        } else if (static_cast<int>(digits.size()) <= exponent + 1) {
            out += digits;
            out.append(static_cast<size_t>(exponent + 1) - digits.size(), '0');
        } else {
            out += digits.substr(0, static_cast<size_t>(exponent) + 1);
            out += '.';
            out += digits.substr(static_cast<size_t>(exponent) + 1);
        }
        return out;
    }
    out += digits[0];
    if (digits.size() > 1) {
        out += '.';
        out += digits.substr(1);
    }
    out += 'E';
    out += std::to_string(exponent);
    return out;
}

namespace {

__extension__ typedef unsigned __int128 Uint128;

constexpr uint64_t kTenPow15 = 1000000000000000ULL;

// "00" .. "99", for writing two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the 15 digits of fraction (< 10^15) with leading zeros, without the trailing zeros but
// at least one digit; answers the end.
char* WriteFraction15(uint64_t fraction, char* out) {
    if (fraction == 0) {
        *out = '0';
        return out + 1;
    }
    // Most reals have few decimals: the trailing zeros go before the digits are written.
    int digits = 15;
    while (fraction % 10000 == 0) {
        fraction /= 10000;
        digits -= 4;
    }
    if (fraction % 100 == 0) {
        fraction /= 100;
        digits -= 2;
    }
    if (fraction % 10 == 0) {
        fraction /= 10;
        digits -= 1;
    }
    char* const end = out + digits;
    char* p = end;
    while (p - out >= 2) {
        const size_t pair = static_cast<size_t>(fraction % 100) * 2;
        fraction /= 100;
        p -= 2;
        p[0] = kDigitPairs[pair];
        p[1] = kDigitPairs[pair + 1];
    }
    if (p > out) *--p = static_cast<char>('0' + fraction);
    return end;
}

// The fixed format of the exact value, rounded half to even at the 15th decimal as
// std::to_chars does, for values below 2^64; answers nullptr for the others.
char* FormatFixed15Fast(double value, char* out) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    const uint64_t stored = bits & ((uint64_t{1} << 52) - 1);
    // value = mantissa * 2^-shift
    const uint64_t mantissa = biased ? stored | (uint64_t{1} << 52) : stored;
    const int shift = biased ? 1075 - biased : 1074;
    uint64_t whole = 0;
    uint64_t fraction = 0;
    if (shift <= 0) {
        if (biased == 0x7FF || shift < -11) return nullptr;  // not finite, or 2^64 and above
        whole = mantissa << -shift;
    } else {
        uint64_t bits_below = mantissa;
        if (shift < 64) {
            whole = mantissa >> shift;
            bits_below = mantissa & ((uint64_t{1} << shift) - 1);
        }
        // bits_below * 10^15 < 2^103: from 104 bits of shift on the fraction rounds to zero.
        if (shift < 104 && bits_below) {
            const Uint128 scaled = static_cast<Uint128>(bits_below) * kTenPow15;
            fraction = static_cast<uint64_t>(scaled >> shift);
            const Uint128 rest = scaled - (static_cast<Uint128>(fraction) << shift);
            const Uint128 half = static_cast<Uint128>(1) << (shift - 1);
            if (rest > half || (rest == half && (fraction & 1))) ++fraction;
            if (fraction == kTenPow15) {
                fraction = 0;
                ++whole;
            }
        }
    }
    // A value that rounds to zero is written without its sign.
    if ((bits >> 63) && (whole | fraction)) *out++ = '-';
    out = std::to_chars(out, out + 20, whole).ptr;
    *out++ = '.';
    return WriteFraction15(fraction, out);
}

}  // namespace

size_t FormatFixed15(double value, char* out) {
    if (char* end = FormatFixed15Fast(value, out)) return static_cast<size_t>(end - out);
    char* end = std::to_chars(out, out + kFixed15Capacity, value, std::chars_format::fixed, 15).ptr;
    char* point = std::find(out, end, '.');
    if (point == end) {
        *end++ = '.';
        *end++ = '0';
    } else {
        // Trailing zeros go, but one digit stays after the point.
        while (end > point + 2 && end[-1] == '0') --end;
    }
    // A value that rounds to zero is written without its sign.
    if (out[0] == '-' && std::all_of(out + 1, end, [](char c) { return c == '0' || c == '.'; })) {
        std::memmove(out, out + 1, static_cast<size_t>(end - out - 1));
        --end;
    }
    return static_cast<size_t>(end - out);
}

std::string FormatFixed15(double value) {
    char buf[kFixed15Capacity];
    return std::string(buf, FormatFixed15(value, buf));
}

int64_t TruncToInt64(double value) {
    if (!std::isfinite(value) || value >= kTwoPow63 || value < -kTwoPow63) NotInteger(FormatGeneral(value));
    return static_cast<int64_t>(value);
}

int64_t RoundToInt64(double value) {
    if (!std::isfinite(value)) NotInteger(FormatGeneral(value));
    return TruncToInt64(std::nearbyint(value));
}

}  // namespace tarvik::script
