// The run mode of tarvik-script: decode a script file, run its root block to completion in a
// fresh context (waits honoured with the real clock), and write the operand stack.
#pragma once

#include <iosfwd>
#include <string>

namespace tarvik::script {

// Success: the operand stack in the notation, bottom first, and a newline to out; kExitSuccess.
// An uncaught script error: "[file, line] Runtime error: message" (or "Runtime error: message"
// without a position) to err; kExitScriptError. A file that cannot be read or decoded, or whose
// root is not a block: the message to err; kExitUnreadable.
int RunScriptCommand(const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace tarvik::script
