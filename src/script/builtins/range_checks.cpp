// Range checks for the operands of built-ins.
#include "script/builtins/range_checks.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_table.h"

namespace tarvik::script::builtins {

const char* BuiltinClassName(std::string_view name) {
    // Searches the built-in table in order and takes the first entry whose name matches. A name
    // not in the table gives "TSLInternalProcedure".
    for (const BuiltinEntry& entry : BuiltinTable())
        if (entry.name == name) return entry.cls.name;
    return "TSLInternalProcedure";
}

void ThrowOutOfBounds(std::string_view builtin, std::string_view what, int64_t value, int64_t bound) {
    throw Exception(Format("%s.Execute: %s (%d) out of bounds (%d)", BuiltinClassName(builtin), what, value, bound));
}

int32_t CheckedBelow(std::string_view builtin, std::string_view what, int64_t value, int32_t limit) {
    // The limit is excluded: with limit 5, values 0 to 4 pass and 5 raises.
    if (value < 0 || value >= limit) ThrowOutOfBounds(builtin, what, value, limit);
    return static_cast<int32_t>(value);
}

int32_t CheckedUpTo(std::string_view builtin, std::string_view what, int64_t value, int32_t limit) {
    // The limit is included: with limit 5, the value 5 passes and 6 raises.
    if (value < 0 || value > limit) ThrowOutOfBounds(builtin, what, value, limit);
    return static_cast<int32_t>(value);
}

}  // namespace tarvik::script::builtins
