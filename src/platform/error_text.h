// The text of an operating-system error number, as messages show it.
#pragma once

#include <string>

namespace tarvik::platform {

// The error number of a FIFO, device or socket where a file was expected: beyond the system's
// own numbers, shown as "not a regular file".
inline constexpr int kNotRegularFile = 0x10000;

// "No such file or directory" for ENOENT; thread-safe, unlike strerror.
std::string ErrorText(int error_number);

}  // namespace tarvik::platform
