// Locale-independent message formatting, ASCII case folding and hexadecimal fields.
#include "platform/text_format.h"

#include <charconv>

namespace tarvik {

namespace {
// Upper-case digits indexed by a nibble value, shared by the %x/%X placeholder and both hex
// helpers.
constexpr char kHexDigits[] = "0123456789ABCDEF";
}

std::string FormatList(std::string_view pattern, const FormatArg* args, size_t count) {
    std::string out;
    out.reserve(pattern.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        // A '%' as the last character has no code after it and is copied as it stands.
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char code = pattern[++i];
        if (code == '%') {
            out += '%';
            continue;
        }
        // When there are more placeholders than arguments, the placeholder stays in the text:
        // Format("%s and %s", "a") gives "a and %s".
        if (next >= count) {
            out += '%';
            out += code;
            continue;
        }
        const FormatArg& a = args[next++];
        switch (code) {
            case 's':
                if (a.kind == FormatArg::Kind::Text)
                    out += a.text;
                else
                    out += std::to_string(a.integer);
                break;
            case 'd':
                if (a.kind == FormatArg::Kind::Integer)
                    out += std::to_string(a.integer);
                else
                    out += a.text;
                break;
            case 'x':
            case 'X': {
                // Negative integers go through their 64-bit two's complement, so -1 prints as
                // sixteen F digits; a text argument prints "0".
                uint64_t v = static_cast<uint64_t>(a.integer);
                std::string hex;
                do {
                    hex.insert(hex.begin(), kHexDigits[v & 15]);
                    v >>= 4;
                } while (v);
                out += hex;
                break;
            }
            default:
                out += '%';
                out += code;
                // An unknown code is copied verbatim and its argument goes to the next
                // placeholder.
                --next;
                break;
        }
    }
    return out;
}

std::string UpperCase(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = FoldCase(c);
    return out;
}

std::string HexText(uint32_t value) {
    // Eight digits hold any 32-bit value. The digits are filled from the end, so 0x1A gives "1A".
    char text[8];
    size_t at = sizeof text;
    do {
        text[--at] = kHexDigits[value & 15];
        value >>= 4;
    } while (value);
    return std::string(text + at, sizeof text - at);
}

std::string HexByte(uint8_t value) { return {kHexDigits[value >> 4], kHexDigits[value & 15]}; }

bool ParseHexText(std::string_view text, uint32_t& value, uint32_t max) {
    // The length check keeps the parse within 32 bits. from_chars takes no sign, prefix or spaces,
    // and the end check rejects trailing characters such as "1G".
    if (text.empty() || text.size() > 8) return false;
    uint32_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v, 16);
    if (ec != std::errc() || end != text.data() + text.size() || v > max) return false;
    value = v;
    return true;
}

}  // namespace tarvik
