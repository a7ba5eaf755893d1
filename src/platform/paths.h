// Path strings as scripts write them, and their conversion at the operating-system boundary.
//
// Scripts and storage names may separate directories with "\" (they were written for a system
// that does); both "\" and "/" are delimiters in every helper here. This platform answers paths
// with "/": NativePath is the one place where a script's path becomes an OS path, and the
// helpers that answer a path answer it in that form. There are no drive letters.
#pragma once

#include <string>
#include <string_view>

namespace tarvik::platform {

inline bool IsPathDelimiter(char c) noexcept { return c == '/' || c == '\\'; }

// The OS form of a script path: every "\" becomes "/". A path holding a NUL byte cannot name a
// file (the OS would cut it short and act on another one): raises "path contains a NUL
// character: '%s'" with the part before the NUL.
std::string NativePath(std::string_view path);

// The directory part including its trailing delimiter ("a/b/" for "a\b\c.txt"), "" for a bare
// name. Answered in the native form.
std::string ExtractFilePath(std::string_view path);
// The part after the last delimiter.
std::string ExtractFileName(std::string_view path);
// The extension of the name part, from its last "." on (".txt"); "" when the name has no dot.
std::string ExtractFileExt(std::string_view path);
// The path with the extension of its name part replaced by ext (which includes its dot), or ext
// appended when the name has none. Answered in the native form.
std::string ChangeFileExt(std::string_view path, std::string_view ext);
// dir and name joined with exactly one "/" between them (none when dir is empty).
std::string JoinPath(std::string_view dir, std::string_view name);

}  // namespace tarvik::platform
