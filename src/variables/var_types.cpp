// Variable type codes, display names and read masks.
#include "variables/var_types.h"

#include "platform/text_format.h"

namespace tarvik::variables {

namespace {
// Indexed by type code. Index 0 is never searched, because VarTypeCode starts at 1.
constexpr const char* kCodeNames[] = {"",       "SINT16", "UINT16", "SINT32",   "UINT32", "SINT48",
                                      "UINT48", "BOOL16", "STRING", "TVKFLOAT", "BOOL",   "SINT8",
                                      "UINT8",  "ENUMDIR16", "ENUMCHILD16", "ENUMDIR8", "ENUMCHILD8"};
// Indexed by the same codes as kCodeNames. Entry 0, "NotDef", is also the answer for any code
// outside 1..16.
constexpr const char* kDisplayNames[] = {"NotDef",   "SInt16", "UInt16",           "SInt32",      "UInt32",
                                         "SInt48",   "UInt48", "Bool16",           "String",      "TvkFloat",
                                         "Bool",     "SInt8",  "UInt8",            "UInt16 Enumerator",
                                         "EnumChild16", "UInt8 Enumerator", "EnumChild8"};
}  // namespace

int32_t VarTypeCode(std::string_view type_name) noexcept {
    // A linear search where the first match wins. For example, "uint16" equals "UINT16" ignoring
    // case at index 2, so the result is 2.
    for (int32_t code = 1; code <= 16; ++code)
        if (EqualsIgnoreCase(type_name, kCodeNames[code])) return code;
    return 0;
}

const char* VarTypeDisplayName(int32_t code) noexcept {
    // The range check keeps codes such as -1 or 17 from indexing past the array.
    return code >= 1 && code <= 16 ? kDisplayNames[code] : kDisplayNames[0];
}

uint8_t ReadMaskOf(std::string_view user_name) noexcept {
    // Unlike VarTypeCode, this comparison is case-sensitive, so "developer" gets the user mask 1.
    // "DEVELOPER" gets 1|4|16 = 21.
    if (user_name == "DEVELOPER") return kUserRead | kServiceRead | kDeveloperRead;
    if (user_name == "SERVICE") return kUserRead | kServiceRead;
    return kUserRead;
}

}  // namespace tarvik::variables
