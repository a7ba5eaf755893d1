/*
 * Expands caption placeholders by scanning for pairs of "#", parsing the text between them as five
 * fields and replacing each pair with a formatted extended value. Text outside pairs, and bodies
 * that fail to parse, pass through.
 */
#include "logs/caption_format.h"

#include <charconv>
#include <cstdio>

namespace tarvik::logs {

namespace {

struct TPlaceholder {
    size_t index = 0;
    std::string_view format;
};

// The five comma-separated fields between the two "#": a decimal index, a, a format, b and c.
bool Parse(std::string_view body, TPlaceholder& p) {
    std::string_view fields[5];
    for (size_t i = 0; i < 5; ++i) {
        const size_t comma = body.find(',');
        // Fields 0 to 3 must each end in a comma and field 4 must not, so a body with exactly four
        // commas parses, while one with three or five fails.
        if ((i < 4) == (comma == std::string_view::npos)) return false;
        fields[i] = body.substr(0, comma);
        body = i < 4 ? body.substr(comma + 1) : std::string_view();
    }
    const std::string_view index = fields[0];
    auto [end, ec] = std::from_chars(index.data(), index.data() + index.size(), p.index);
    if (index.empty() || ec != std::errc() || end != index.data() + index.size()) return false;
    p.format = fields[2];
    return true;
}

std::string Value(const TPlaceholder& p, const std::vector<int64_t>& ext) {
    if (p.index >= ext.size()) return {};
    // Only the low 32 bits are shown: 0x1FFFFFFFF gives -1 in DEC and $FFFFFFFF in HEX.
    const auto low = static_cast<uint32_t>(ext[p.index]);
    char text[24];
    if (p.format == "DEC") std::snprintf(text, sizeof text, "%d", static_cast<int32_t>(low));
    else if (p.format == "HEX") std::snprintf(text, sizeof text, "$%04X", low);
    else return {};
    return text;
}

}  // namespace

std::string FormatCaption(std::string_view caption, const std::vector<int64_t>& ext) {
    std::string out;
    size_t at = 0;
    while (at < caption.size()) {
        const size_t open = caption.find('#', at);
        const size_t close = open == std::string_view::npos ? open : caption.find('#', open + 1);
        TPlaceholder p;
        // An unclosed "#" ends the scan, and the rest, that "#" included, is copied after the
        // loop.
        if (close == std::string_view::npos) break;
        out.append(caption.substr(at, open - at));
        if (Parse(caption.substr(open + 1, close - open - 1), p)) {
            out += Value(p, ext);
            at = close + 1;
        } else {
            out += '#';  // not a placeholder: copied, and its closing "#" may open the next one
            at = open + 1;
        }
    }
    if (at < caption.size()) out.append(caption.substr(at));
    return out;
}

}  // namespace tarvik::logs
