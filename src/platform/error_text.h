// The text of an operating-system error number, as messages show it.
#pragma once

#include <string>

namespace tarvik::platform {

// "No such file or directory" for ENOENT; thread-safe, unlike strerror.
std::string ErrorText(int error_number);

}  // namespace tarvik::platform
