// The "--decode FILE" command of tarvik-script: decodes a notation file and writes the encoding
// of its root object. Kept here so that it is testable without the program.
#pragma once

#include <iosfwd>
#include <string>

namespace tarvik::script {

// Exit statuses of the script tool.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitScriptError = 1;
inline constexpr int kExitUnreadable = 2;

// Loads the storage object of that name (a file, found as the storage manager finds it, or an
// archive entry) and writes the encoding of its root object and a newline to out: kExitSuccess.
// A name that cannot be found, read, decoded or written back: the message and a newline to err,
// kExitUnreadable. Syntax errors name the file without its directory.
int RunDecodeCommand(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace tarvik::script
