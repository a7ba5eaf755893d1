// The wildcard matcher of directory searches.
#include "platform/wildcard.h"

#include "platform/text_format.h"

namespace tarvik::platform {
namespace {

// Greedy matching that backtracks only to the most recent "*": enough for "*" and "?" and
// never exponential.
bool Match(std::string_view pattern, std::string_view name) noexcept {
    size_t p = 0, n = 0;
    size_t star = std::string_view::npos, star_name = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            star_name = n;
        } else if (p < pattern.size() && (pattern[p] == '?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            n = ++star_name;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesWildcard(std::string_view pattern, std::string_view name) noexcept {
    if (Match(pattern, name)) return true;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*")
        return Match(pattern.substr(0, pattern.size() - 2), name);
    return false;
}

}  // namespace tarvik::platform
