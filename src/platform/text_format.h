// printf-style formatting into std::string, independent of the process locale; case folding and
// hexadecimal fields.
//
// Messages of the system are written with "%s" and "%d" placeholders exactly as they stand in the
// documentation; Format fills them. Only %s (std::string_view), %d (any integer), %x/%X and %%
// are understood, so a message text can never read past its arguments.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace tarvik {

struct FormatArg {
    enum class Kind { Text, Integer } kind;
    std::string_view text;
    int64_t integer = 0;

    FormatArg(std::string_view t) : kind(Kind::Text), text(t) {}
    FormatArg(const std::string& t) : kind(Kind::Text), text(t) {}
    FormatArg(const char* t) : kind(Kind::Text), text(t) {}
    template <typename T, typename = std::enable_if_t<std::is_integral_v<T>>>
    FormatArg(T v) : kind(Kind::Integer), integer(static_cast<int64_t>(v)) {}
};

std::string FormatList(std::string_view pattern, const FormatArg* args, size_t count);

template <typename... Args>
std::string Format(std::string_view pattern, const Args&... args) {
    const FormatArg list[] = {FormatArg(args)..., FormatArg("")};
    return FormatList(pattern, list, sizeof...(Args));
}

// ASCII-only case folding, the rule for every name comparison of the system.
inline char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }
inline bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    // Names are mostly spelt alike: equal bytes need no folding.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i] && FoldCase(a[i]) != FoldCase(b[i])) return false;
    return true;
}
// A hash of the case-folded text: equal for names that compare equal ignoring case.
inline uint32_t FoldedHash(std::string_view name) noexcept {
    uint32_t h = 2166136261u;
    for (char c : name) h = (h ^ static_cast<uint8_t>(FoldCase(c))) * 16777619u;
    return h;
}
std::string UpperCase(std::string_view s);

// Hexadecimal fields as messages, lines and traces carry them: upper-case digits, no prefix.
// Without leading zeros ("0" for zero).
std::string HexText(uint32_t value);
// Exactly two digits.
std::string HexByte(uint8_t value);
// 1 to 8 digits of either case, nothing else, at most `max`; `value` is left alone otherwise.
bool ParseHexText(std::string_view text, uint32_t& value, uint32_t max = 0xFFFFFFFF);

}  // namespace tarvik
