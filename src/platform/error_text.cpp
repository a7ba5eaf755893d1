// Error-number texts through the standard library's generic category.
#include "platform/error_text.h"

#include <system_error>

namespace tarvik::platform {

std::string ErrorText(int error_number) {
    if (error_number == kNotRegularFile) return "not a regular file";
    return std::error_code(error_number, std::generic_category()).message();
}

}  // namespace tarvik::platform
