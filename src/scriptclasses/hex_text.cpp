// Hexadecimal text of the block classes.
#include "scriptclasses/hex_text.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/number_text.h"

namespace tarvik::scriptclasses {

std::string BinToHex(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() * 2);
    // Each byte becomes two digits, so the bytes 0x0A and 0xFF give "0AFF".
    for (char c : bytes) text += HexByte(static_cast<uint8_t>(c));
    return text;
}

namespace {
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    // Case is folded before the range check, so 'a' to 'f' are taken like 'A' to 'F'.
    const char upper = FoldCase(c);
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}
}  // namespace

std::string HexToBin(std::string_view text) {
    // The length is checked before any pair is read, so an odd text converts nothing.
    if (text.size() % 2 != 0) throw Exception("HexToBin: length of string must be a multiple of 2");
    std::string bytes;
    bytes.reserve(text.size() / 2);
    for (size_t i = 0; i < text.size(); i += 2) {
        const int high = DigitValue(text[i]);
        const int low = DigitValue(text[i + 1]);
        if (high < 0 || low < 0) script::ThrowNotInteger("$" + std::string(text.substr(i, 2)));
        // The high digit is worth 16. For example, "3f" gives 3 * 16 + 15 = 63.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace tarvik::scriptclasses
