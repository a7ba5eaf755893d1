// Writing hex records in the form THexReader reads: ":", upper-case digits with the checksum,
// CR LF. For images made by the program and its tests and benchmarks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::loader {

// One record of `type` at the 16-bit `offset` with `data` (at most 255 bytes).
std::string HexRecord(uint8_t type, uint16_t offset, std::string_view data);
// `bytes` from the device address `address` as data records of 16 bytes, each 64 K of addresses
// opened by an extended linear address record; a device address holds `bytes_per_address`
// bytes (2 for 2-byte words on word addresses). No end record.
std::string HexData(uint32_t address, std::string_view bytes, uint32_t bytes_per_address);
// The end-of-file record.
std::string HexEndRecord();

}  // namespace tarvik::loader
