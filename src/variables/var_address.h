// The text form of a variable's memory address: the offset as four hexadecimal digits, preceded by
// the segment's four digits and ":" when the segment is not zero, followed for Bool16 items by "."
// and the bit number as one hexadecimal digit ("0012:0340.7").
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::variables {

struct TVarAddress {
    uint32_t address = 0;  // segment in the high 16 bits, offset in the low
    uint8_t bit = 0;       // 0..15, Bool16 items only
    bool operator==(const TVarAddress&) const = default;
};

std::string AddressText(const TVarAddress& address, bool with_bit);
// Strict: at most four hexadecimal digits of segment and of offset around the ":", or at most
// eight without it (segment and offset in one); a bit 0 to F and only when with_bit (absent
// means bit 0). Anything else raises "Invalid address '<text>'!".
TVarAddress ParseAddressText(std::string_view text, bool with_bit);

}  // namespace tarvik::variables
