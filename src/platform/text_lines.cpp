/*
 * Splits file text into line views, and a line into comma-field views. The views point into the
 * caller's text, which must outlive them.
 */
#include "platform/text_lines.h"

namespace tarvik::platform {

std::vector<std::string_view> SplitTextLines(std::string_view content) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (size_t i = 0; i < content.size(); ++i) {
        if (content[i] != '\n' && content[i] != '\r') continue;
        lines.push_back(content.substr(start, i - start));
        // A CR followed by LF is one line end, so "a\r\n\r\nb" gives "a", "", "b".
        if (content[i] == '\r' && i + 1 < content.size() && content[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < content.size()) lines.push_back(content.substr(start));
    return lines;
}

std::vector<std::string_view> SplitCommaFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (size_t comma = line.find(','); comma != std::string_view::npos; comma = line.find(',')) {
        fields.push_back(line.substr(0, comma));
        line.remove_prefix(comma + 1);
    }
    // What follows the last comma is a field too: "a,,b," gives "a", "", "b", "".
    fields.push_back(line);
    return fields;
}

}  // namespace tarvik::platform
