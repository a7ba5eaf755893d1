// The head of a read (GetParWithUPID, 0x88) or write (SetParWithUPID, 0x89) by UPID: the access
// mode, then the UPID's low 16 bits, least significant byte first; a write appends the value.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::talk {

inline std::string UPIDRequest(uint8_t mode, int32_t upid) {
    const auto bits = static_cast<uint32_t>(upid);
    return {static_cast<char>(mode), static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF)};
}

}  // namespace tarvik::talk
