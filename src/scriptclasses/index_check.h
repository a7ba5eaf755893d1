// The index failure of the script classes' list methods.
#pragma once

#include <cstdint>

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::scriptclasses {

// Raises "<class>.<method>: index (i) out of bounds (count)" unless 0 <= index < count.
inline int CheckedIndex(const char* class_name, const char* method, int64_t index, int64_t count) {
    if (index < 0 || index >= count)
        throw Exception(Format("%s.%s: index (%d) out of bounds (%d)", class_name, method, index, count));
    return static_cast<int>(index);
}

}  // namespace tarvik::scriptclasses
