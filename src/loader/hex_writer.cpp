// Writing hex records.
#include "loader/hex_writer.h"

#include "platform/text_format.h"

namespace tarvik::loader {

std::string HexRecord(uint8_t type, uint16_t offset, std::string_view data) {
    // The bytes come in record order: count, offset high byte, offset low byte and type, then the
    // data.
    std::string bytes{static_cast<char>(data.size()), static_cast<char>(offset >> 8), static_cast<char>(offset & 0xFF),
                      static_cast<char>(type)};
    bytes += data;
    uint8_t sum = 0;
    for (char c : bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    // The checksum is the two's complement of the sum, so all bytes together add up to 0 modulo
    // 256, which is what ReadRecord checks.
    bytes.push_back(static_cast<char>(-sum));
    std::string line = ":";
    for (char c : bytes) line += HexByte(static_cast<uint8_t>(c));
    return line + "\r\n";
}

std::string HexData(uint32_t address, std::string_view bytes, uint32_t bytes_per_address) {
    std::string text;
    // ~0u is larger than any a >> 16 (at most 0xFFFF), so the first chunk always gets an extended
    // address record.
    uint32_t base = ~0u;
    for (size_t at = 0; at < bytes.size(); at += 16) {
        // The chunk's device address. With 2 bytes per address, the chunk at byte 32 starts at
        // address + 16.
        const uint32_t a = address + static_cast<uint32_t>(at) / bytes_per_address;
        if ((a >> 16) != base) {
            base = a >> 16;
            // A type 4 record with offset 0 carries the upper 16 address bits as two bytes, high
            // byte first.
            text += HexRecord(4, 0, std::string{static_cast<char>(base >> 8), static_cast<char>(base & 0xFF)});
        }
        text += HexRecord(0, static_cast<uint16_t>(a & 0xFFFF), bytes.substr(at, 16));
    }
    return text;
}

std::string HexEndRecord() { return HexRecord(1, 0, {}); }

}  // namespace tarvik::loader
