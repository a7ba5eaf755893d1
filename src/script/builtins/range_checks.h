// Range checks for the index, length and count operands of built-ins: a clear message naming
// the built-in instead of an out-of-bounds access or a silent narrowing to 32 bits.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvik::script::builtins {

// The class name the built-in table gives the built-in `name`, as its messages show it.
const char* BuiltinClassName(std::string_view name);

// Raises "<class>.Execute: <what> (<value>) out of bounds (<bound>)".
[[noreturn]] void ThrowOutOfBounds(std::string_view builtin, std::string_view what, int64_t value, int64_t bound);

// The value when 0 <= value < limit, else ThrowOutOfBounds with limit as the bound.
int32_t CheckedBelow(std::string_view builtin, std::string_view what, int64_t value, int32_t limit);
// The value when 0 <= value <= limit, else ThrowOutOfBounds with limit as the bound.
int32_t CheckedUpTo(std::string_view builtin, std::string_view what, int64_t value, int32_t limit);

}  // namespace tarvik::script::builtins
