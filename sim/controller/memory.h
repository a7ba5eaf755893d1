// The simulated controller's memory as telegrams address it: RAM, flash and a text area at device
// addresses. A word of DataSize bytes spans AddrIncrement addresses, so an address that is not on
// a word boundary is refused (0x05); the text area holds one character per address. Flash behaves
// like flash: an erase sets a whole sector to 0xFF, and programming can only clear bits.
//
// Everything else in the simulator (the model's information list, parameter images) reaches the
// memory through this class; Load places bytes anywhere without the flash rules.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sim/controller/sim_status.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

struct MemoryMap {
    uint32_t ram_base = 0;
    uint32_t ram_bytes = 512 * 1024;
    uint32_t flash_base = 0x100000;
    uint32_t flash_bytes = 256 * 1024;
    uint32_t sector_bytes = 4 * 1024;
    // Flash bytes the simulator never fills itself (the third quarter of the default flash): kept
    // erased so that a user can try the loader without erasing first.
    uint32_t spare_offset = 128 * 1024;
    uint32_t spare_bytes = 64 * 1024;
    uint32_t text_base = 0x80000;
    uint32_t text_bytes = 4 * 1024;
};

class Memory {
public:
    // `data_size` 1 to 4 bytes per word, `addr_increment` addresses per word (0 is taken as 1).
    Memory(uint8_t data_size, uint8_t addr_increment, MemoryMap map = {});

    const MemoryMap& Map() const noexcept { return map_; }
    uint8_t DataSize() const noexcept { return data_size_; }
    uint8_t AddrIncrement() const noexcept { return addr_increment_; }
    // The device address `bytes` further on in RAM or flash (whole words only).
    uint32_t Advance(uint32_t address, uint32_t bytes) const noexcept;
    // The first device address of the spare flash region and the first one after it.
    uint32_t SpareBegin() const noexcept { return Advance(map_.flash_base, map_.spare_offset); }
    uint32_t SpareEnd() const noexcept { return Advance(map_.flash_base, map_.spare_offset + map_.spare_bytes); }

    // Each answers 0 or the status the controller answers with: kBadAddress when the address is
    // off a word boundary or the bytes leave the region, kFlashNotErased when programming would
    // set a bit (nothing is changed then).
    uint8_t Read(uint32_t address, size_t count, Bytes& out) const;  // RAM or flash
    uint8_t Write(uint32_t address, const uint8_t* data, size_t count);  // RAM only
    uint8_t SetBits(uint32_t address, const uint8_t* mask, const uint8_t* value, size_t count);  // RAM only
    uint8_t Program(uint32_t address, const uint8_t* data, size_t count);  // flash only
    // The sector that holds `address`.
    uint8_t EraseSector(uint32_t address);
    // The text at `address` up to its 0 byte, at most `max` characters.
    uint8_t ReadText(uint32_t address, size_t max, Bytes& out) const;
    // The bytes (the text and its 0 byte) into the text area.
    uint8_t WriteText(uint32_t address, const uint8_t* data, size_t count);

    // Places bytes in RAM, flash or the text area as they are, for images the model sets up;
    // false when they do not fit one region.
    bool Load(uint32_t address, const uint8_t* data, size_t count);

private:
    enum class Region : uint8_t { Ram, Flash, Text };
    // The byte at `address` of `region` for `count` bytes, or nullptr.
    uint8_t* Locate(Region region, uint32_t address, size_t count);
    const uint8_t* Locate(Region region, uint32_t address, size_t count) const;

    MemoryMap map_;
    uint8_t data_size_;
    uint8_t addr_increment_;
    Bytes ram_, flash_, text_;
};

}  // namespace tarvik::sim
