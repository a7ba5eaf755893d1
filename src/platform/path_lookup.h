// Finding an existing file or directory by a name written for a case-insensitive file system.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::platform {

// The native path of the existing entry that path names: the exact path when it exists, else
// the path whose missing components are matched in their folder ignoring ASCII case (the first
// match in byte order, so the answer does not depend on the directory's order). "" when no
// entry matches. Names in scripts and data were written for a system that ignores case.
std::string FindExistingPath(std::string_view path);

// Where a new entry named path goes: FindExistingPath(path) when it exists, else the existing
// folder (found the same way) joined with the name part. "" when the folder does not exist.
std::string PathForCreate(std::string_view path);

}  // namespace tarvik::platform
