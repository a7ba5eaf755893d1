// The simulated controller's parameter type table.
#include "sim/controller/parameter_types.h"

#include <array>

namespace tarvik::sim {

namespace {

using Kind = SimParameterType::Kind;

// Bool and every Choice type take two wire bytes whatever their range, while Member types carry no
// size, since their values become the choices of the choice parameter before them.
constexpr std::array<SimParameterType, 19> kTypes{{
    {"UInt8", Kind::Integer, 1, false, 0, 0xFF},
    {"SInt8", Kind::Integer, 1, true, -0x80, 0x7F},
    {"UInt16", Kind::Integer, 2, false, 0, 0xFFFF},
    {"SInt16", Kind::Integer, 2, true, -0x8000, 0x7FFF},
    {"UInt32", Kind::Integer, 4, false, 0, 0xFFFFFFFF},
    {"SInt32", Kind::Integer, 4, true, -0x80000000LL, 0x7FFFFFFF},
    {"Bool", Kind::Bool, 2, false, 0, 1},
    {"String", Kind::Text, 0, false, 0, 0},
    {"CapDir", Kind::Text, 0, false, 0, 0},
    {"Directory", Kind::Folder, 0, false, 0, 0},
    {"ClassDir", Kind::Folder, 0, false, 0, 0},
    {"RadioDir16", Kind::Choice, 2, false, 0, 0xFFFF},
    {"RadioDirBit", Kind::Choice, 2, false, 0, 1},
    {"EnumDir16", Kind::Choice, 2, false, 0, 0xFFFF},
    {"EnumDir8", Kind::Choice, 2, false, 0, 0xFF},
    {"RadioChild", Kind::Member, 0, false, 0, 0xFFFF},
    {"RadioChildBit", Kind::Member, 0, false, 0, 1},
    {"EnumChild16", Kind::Member, 0, false, 0, 0xFFFF},
    {"EnumChild8", Kind::Member, 0, false, 0, 0xFF},
}};

}  // namespace

const SimParameterType* FindParameterType(std::string_view name) noexcept {
    // A case-sensitive linear scan of the fixed table; the returned pointer refers to static
    // storage and stays valid for the program's lifetime.
    for (const SimParameterType& t : kTypes)
        if (t.name == name) return &t;
    return nullptr;
}

}  // namespace tarvik::sim
