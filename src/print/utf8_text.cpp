/*
 * Repairs and counts text of mixed encoding. ValidSequence decides at each position whether a
 * well-formed UTF-8 sequence starts there. If one does, it is copied whole; otherwise the single
 * byte is read as a windows-1252 character and re-encoded as UTF-8.
 */
#include "print/utf8_text.h"

#include <cstdint>

namespace tarvik::print {
namespace {

// windows-1252 0x80..0x9F; the five unassigned bytes become U+FFFD.
constexpr char16_t kHigh1252[32] = {0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD,
                                    0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Length of the valid UTF-8 sequence at i, or 0.
size_t ValidSequence(std::string_view s, size_t i) {
    const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
    const uint8_t c = b(i);
    if (c < 0x80) return 1;
    size_t n = 0;
    uint32_t cp = 0;
    // Lead bytes 0xC0, 0xC1 and 0xF5 and above are refused, as are stray continuation bytes 0x80
    // to 0xBF.
    if (c >= 0xC2 && c <= 0xDF) n = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) n = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) n = 4, cp = c & 0x07;
    else return 0;
    if (i + n > s.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // Refuses overlong three- and four-byte forms, surrogates and code points above U+10FFFF.
    if ((n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return n;
}

void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

}  // namespace

std::string ToValidUtf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size();) {
        if (size_t n = ValidSequence(bytes, i)) {
            out.append(bytes.substr(i, n));
            i += n;
            continue;
        }
        const uint8_t c = static_cast<uint8_t>(bytes[i++]);
        // A byte from 0xA0 up keeps its value as its code point: a lone 0xE9 becomes C3 A9.
        AppendUtf8(out, c < 0xA0 ? kHigh1252[c - 0x80] : c);
    }
    return out;
}

size_t CharacterCount(std::string_view bytes) {
    size_t count = 0;
    for (size_t i = 0; i < bytes.size(); ++count) {
        const size_t n = ValidSequence(bytes, i);
        // An invalid byte counts as one character, which matches the one character ToValidUtf8
        // makes of it.
        i += n ? n : 1;
    }
    return count;
}

}  // namespace tarvik::print
