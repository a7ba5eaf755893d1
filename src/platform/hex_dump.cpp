// Hex dumps of byte strings.
#include "platform/hex_dump.h"

#include "platform/text_format.h"

namespace tarvik {

std::string HexDump(std::string_view bytes) {
    std::string out;
    for (char c : bytes) {
        if (!out.empty()) out += ' ';
        out += HexByte(static_cast<uint8_t>(c));
    }
    return out;
}

}  // namespace tarvik
