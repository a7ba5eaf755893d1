// Writing and parsing variable addresses.
#include "variables/var_address.h"

#include "platform/exception.h"
#include "values/value_text.h"
#include "platform/text_format.h"

namespace tarvik::variables {

namespace {

// One to max_digits hexadecimal digits, nothing else.
bool HexField(std::string_view text, size_t max_digits, uint32_t& value) {
    // The length is checked before parsing, so "00012" for a four-digit field is refused even
    // though its value fits.
    return text.size() <= max_digits && ParseHexText(text, value);
}

}  // namespace

std::string AddressText(const TVarAddress& a, bool with_bit) {
    std::string text;
    // The segment is the high 16 bits. Address 0x00120340 gives "0012:0340", while 0x00000340
    // gives only "0340"; the bit is cut to its low four bits, so it always takes one digit.
    const uint32_t segment = a.address >> 16;
    if (segment != 0) text = values::HexDigits(segment, 4) + ":";
    text += values::HexDigits(a.address & 0xFFFF, 4);
    if (with_bit) text += "." + values::HexDigits(a.bit & 0xF, 1);
    return text;
}

TVarAddress ParseAddressText(std::string_view text, bool with_bit) {
    const auto invalid = [&] { return Exception(Format("Invalid address '%s'!", text)); };
    std::string_view rest = text;
    TVarAddress a;
    // The bit part is split off first, so "12:340.7" leaves "12:340" for the address and bit 7. A
    // dot is refused when with_bit is false.
    const size_t dot = rest.find('.');
    if (dot != std::string_view::npos) {
        uint32_t bit = 0;
        if (!with_bit || !HexField(rest.substr(dot + 1), 1, bit)) throw invalid();
        a.bit = static_cast<uint8_t>(bit);
        rest = rest.substr(0, dot);
    }
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) {
        // Without the colon the digits are segment and offset in one ("120340" is 0012:0340).
        if (!HexField(rest, 8, a.address)) throw invalid();
        return a;
    }
    uint32_t segment = 0;
    uint32_t offset = 0;
    if (!HexField(rest.substr(0, colon), 4, segment) || !HexField(rest.substr(colon + 1), 4, offset)) throw invalid();
    // Each side holds at most four digits, so the shifted segment and the offset cannot overlap or
    // overflow 32 bits.
    a.address = (segment << 16) | offset;
    return a;
}

}  // namespace tarvik::variables
