// Value formats and their number texts.
#include "values/value_text.h"

#include <limits>

#include "platform/text_format.h"
#include "script/objects/number_text.h"

namespace tarvik::values {

// The match is exact and case-sensitive. Any other name, including an empty one or "dec", falls
// back to Scaled.
TValueFormat ValueFormatOf(std::string_view name) noexcept {
    if (name == "DEC") return TValueFormat::Dec;
    if (name == "HEX") return TValueFormat::Hex;
    if (name == "BIN") return TValueFormat::Bin;
    return TValueFormat::Scaled;
}

const char* ValueFormatName(TValueFormat format) noexcept {
    switch (format) {
        case TValueFormat::Scaled: return "SCALED";
        case TValueFormat::Dec: return "DEC";
        case TValueFormat::Hex: return "HEX";
        case TValueFormat::Bin: return "BIN";
    }
    // This is reached only for a value outside the four enumerators.
    return "SCALED";
}

void TValueText::Set(std::string_view value_text, std::string_view unit_caption) {
    // Each part is cut to its fixed length. Shorter texts are kept whole.
    value.assign(value_text.substr(0, kValueLength));
    unit.assign(unit_caption.substr(0, kUnitLength));
}

std::string HexDigits(uint64_t value, int digits) {
    std::string text;
    // The do-while emits at least one digit, so 0 gives "0". For example, 255 with digits 4 gives
    // "FF", padded to "00FF". Digits beyond the requested count are never cut.
    do {
        text.insert(text.begin(), "0123456789ABCDEF"[value & 0xF]);
        value >>= 4;
    } while (value != 0);
    if (static_cast<int>(text.size()) < digits) text.insert(0, static_cast<size_t>(digits) - text.size(), '0');
    return text;
}

std::string BinDigits(uint64_t value, int digits) {
    // The result always has exactly digits characters, and higher bits are dropped. For example, 5
    // (binary 101) with digits 2 gives "01". Positions beyond 64 stay "0".
    std::string text(static_cast<size_t>(digits), '0');
    for (int i = 0; i < digits && i < 64; ++i)
        if ((value >> i) & 1u) text[static_cast<size_t>(digits - 1 - i)] = '1';
    return text;
}

int64_t ParseInt32Text(std::string_view text) {
    const int64_t value = script::ParseInteger(text);
    // The text is parsed as 64-bit first, so a value outside int32 raises the same not-an-integer
    // error as bad text.
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
        script::ThrowNotInteger(text);
    return value;
}

uint64_t ParseBinText(std::string_view text, bool& overflow) noexcept {
    overflow = false;
    uint64_t value = 0;
    const size_t length = text.size();
    for (size_t p = 0; p < length; ++p) {
        // Any character other than '1' counts as a zero digit, with no error.
        if (text[p] != '1') continue;
        const size_t power = length - 1 - p;
        // Bits 63 and above set overflow and are skipped. For example, a 64-digit text starting
        // with '1' yields only its lower 63 bits.
        if (power >= 63) {
            overflow = true;
            continue;
        }
        value += uint64_t{1} << power;
    }
    return value;
}

}  // namespace tarvik::values
