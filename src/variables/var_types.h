// The variable type codes of the variables service and their display names; the permission bits
// of sections and items and the read masks of the user levels.
#pragma once

#include <cstdint>
#include <string_view>

namespace tarvik::variables {

// Type codes: SINT16 1, UINT16 2, SINT32 3, UINT32 4, SINT48 5, UINT48 6, BOOL16 7, STRING 8,
// TVKFLOAT 9, BOOL 10, SINT8 11, UINT8 12, ENUMDIR16 13, ENUMCHILD16 14, ENUMDIR8 15,
// ENUMCHILD8 16; 0 for anything else. Names compare without regard to case.
int32_t VarTypeCode(std::string_view type_name) noexcept;
// "SInt16" ... "UInt8", "UInt16 Enumerator", "EnumChild16", "UInt8 Enumerator", "EnumChild8";
// "NotDef" for 0 and every unknown code.
const char* VarTypeDisplayName(int32_t code) noexcept;

// Permission bits.
inline constexpr uint8_t kUserRead = 1;
inline constexpr uint8_t kUserWrite = 2;
inline constexpr uint8_t kServiceRead = 4;
inline constexpr uint8_t kServiceWrite = 8;
inline constexpr uint8_t kDeveloperRead = 16;
inline constexpr uint8_t kDeveloperWrite = 32;
inline constexpr uint8_t kWriteBits = kUserWrite | kServiceWrite | kDeveloperWrite;

// The read mask of a user level: 5 for "SERVICE", 21 for "DEVELOPER", 1 for a user (any other).
uint8_t ReadMaskOf(std::string_view user_name) noexcept;
// Whether a permission lets a user of that level see a section.
inline bool VisibleFor(uint8_t permission, std::string_view user_name) noexcept {
    return (permission & ReadMaskOf(user_name)) != 0;
}

}  // namespace tarvik::variables
