// Locale-independent message formatting and ASCII case folding.
#include "platform/text_format.h"

namespace tarvik {

std::string FormatList(std::string_view pattern, const FormatArg* args, size_t count) {
    std::string out;
    out.reserve(pattern.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        char c = pattern[i];
        if (c != '%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        char code = pattern[++i];
        if (code == '%') {
            out += '%';
            continue;
        }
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
                static const char digits[] = "0123456789ABCDEF";
                uint64_t v = static_cast<uint64_t>(a.integer);
                std::string hex;
                do {
                    hex.insert(hex.begin(), digits[v & 15]);
                    v >>= 4;
                } while (v);
                out += hex;
                break;
            }
            default:
                out += '%';
                out += code;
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

}  // namespace tarvik
