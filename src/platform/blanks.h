// Blanks around a text a user typed or a file holds: spaces and tabs.
#pragma once

#include <string_view>

namespace tarvik {

// The text without the spaces and tabs around it.
inline std::string_view TrimBlanks(std::string_view text) noexcept {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return text;
}

}  // namespace tarvik
