// Matching file names against the "*" and "?" wildcards of directory searches.
#pragma once

#include <string_view>

namespace tarvik::platform {

// "*" matches any run of characters (also none), "?" exactly one; letters compare without
// regard to ASCII case, since scripts were written for a case-insensitive file system.
// A pattern ending in ".*" also matches names without that dot, so "*.*" matches every name
// and "read*.*" matches "readme". Runs in O(pattern × name) time whatever the input.
bool MatchesWildcard(std::string_view pattern, std::string_view name) noexcept;

}  // namespace tarvik::platform
