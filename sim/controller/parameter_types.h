// The simulated controller's own table of parameter types: for each type name a module
// description uses, what the controller stores for it (wire size, signedness, type range).
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvik::sim {

struct SimParameterType {
    enum class Kind : uint8_t {
        Integer,  // a number of `size` bytes
        Bool,     // 0 or 1 in 2 bytes
        Text,     // at most MaxSize characters
        Choice,   // a 2-byte value, one of its members' values
        Member,   // a member of the choice before it: no value of its own
        Folder,   // a directory: no value
    };
    std::string_view name;
    Kind kind;
    uint8_t size;  // wire bytes (0 for texts and for types without a value)
    bool is_signed;
    int64_t low, high;  // the type's range
};

// The entry for a type name (exact), or nullptr for a name the controller does not know.
const SimParameterType* FindParameterType(std::string_view name) noexcept;

}  // namespace tarvik::sim
