// The simulated memory: word geometry, regions and the flash rules.
#include "sim/controller/memory.h"

#include <algorithm>

namespace tarvik::sim {

// Sizes of 0 become 1, so Advance and Locate never divide or multiply by 0. Flash starts erased
// (0xFF), while RAM and the text area start at 0.
Memory::Memory(uint8_t data_size, uint8_t addr_increment, MemoryMap map)
    : map_(map),
      data_size_(data_size ? data_size : 1),
      addr_increment_(addr_increment ? addr_increment : 1),
      ram_(map.ram_bytes, 0),
      flash_(map.flash_bytes, 0xFF),
      text_(map.text_bytes, 0) {}

uint32_t Memory::Advance(uint32_t address, uint32_t bytes) const noexcept {
    // Bytes that do not make a whole word are dropped: with data_size 4 and addr_increment 2, 10
    // bytes are 2 words and give address + 4.
    return address + bytes / data_size_ * addr_increment_;
}

const uint8_t* Memory::Locate(Region region, uint32_t address, size_t count) const {
    uint32_t base = 0;
    const Bytes* bytes = nullptr;
    switch (region) {
        case Region::Ram: base = map_.ram_base, bytes = &ram_; break;
        case Region::Flash: base = map_.flash_base, bytes = &flash_; break;
        case Region::Text: base = map_.text_base, bytes = &text_; break;
    }
    // An address below the region's base is not in it; a later check refuses one past its end.
    if (address < base) return nullptr;
    uint64_t offset = address - base;
    // In the text area one address is one byte, so only RAM and flash offsets are scaled. With
    // flash_base 0x100000, addr_increment 2 and data_size 4, 0x100006 is word 3 and byte 12, while
    // 0x100005 is refused.
    if (region != Region::Text) {
        if (offset % addr_increment_ != 0) return nullptr;
        offset = offset / addr_increment_ * data_size_;
    }
    // Checked as count against the room left, so offset + count can never wrap around.
    if (offset > bytes->size() || count > bytes->size() - offset) return nullptr;
    return bytes->data() + offset;
}

uint8_t* Memory::Locate(Region region, uint32_t address, size_t count) {
    // The non-const overload reuses the const lookup; the cast only restores the constness this
    // object already has.
    return const_cast<uint8_t*>(static_cast<const Memory*>(this)->Locate(region, address, count));
}

uint8_t Memory::Read(uint32_t address, size_t count, Bytes& out) const {
    const uint8_t* at = Locate(Region::Ram, address, count);
    // RAM is tried first. A range that lies partly in RAM and partly in flash fits neither region
    // and is refused.
    if (!at) at = Locate(Region::Flash, address, count);
    if (!at) return kBadAddress;
    out.insert(out.end(), at, at + count);
    return 0;
}

uint8_t Memory::Write(uint32_t address, const uint8_t* data, size_t count) {
    uint8_t* at = Locate(Region::Ram, address, count);
    if (!at) return kBadAddress;
    std::copy_n(data, count, at);
    return 0;
}

uint8_t Memory::SetBits(uint32_t address, const uint8_t* mask, const uint8_t* value, size_t count) {
    uint8_t* at = Locate(Region::Ram, address, count);
    if (!at) return kBadAddress;
    for (size_t i = 0; i < count; ++i) at[i] = static_cast<uint8_t>((at[i] & ~mask[i]) | (value[i] & mask[i]));
    return 0;
}

uint8_t Memory::Program(uint32_t address, const uint8_t* data, size_t count) {
    uint8_t* at = Locate(Region::Flash, address, count);
    if (!at) return kBadAddress;
    // Every byte is checked before any is changed, so a refused program leaves flash as it was. A
    // 1 bit in `data` where flash holds 0 is refused.
    for (size_t i = 0; i < count; ++i)
        if (data[i] & ~at[i]) return kFlashNotErased;
    for (size_t i = 0; i < count; ++i) at[i] &= data[i];
    return 0;
}

uint8_t Memory::EraseSector(uint32_t address) {
    uint8_t* at = Locate(Region::Flash, address, 1);
    if (!at) return kBadAddress;
    // Rounds the byte offset down to its sector's start. The min keeps the fill inside flash when
    // the last sector is cut short by flash_bytes.
    const size_t sector = static_cast<size_t>(at - flash_.data()) / map_.sector_bytes * map_.sector_bytes;
    std::fill_n(flash_.begin() + static_cast<std::ptrdiff_t>(sector),
                std::min<size_t>(map_.sector_bytes, flash_.size() - sector), 0xFF);
    return 0;
}

uint8_t Memory::ReadText(uint32_t address, size_t max, Bytes& out) const {
    const uint8_t* at = Locate(Region::Text, address, 1);
    if (!at) return kBadAddress;
    const uint8_t* end = text_.data() + text_.size();
    // Stops at a 0 byte, after `max` characters, or at the end of the text area, whichever comes
    // first. The 0 byte is not copied, and a text without one is still returned.
    for (size_t n = 0; n < max && at < end && *at != 0; ++n) out.push_back(*at++);
    return 0;
}

uint8_t Memory::WriteText(uint32_t address, const uint8_t* data, size_t count) {
    uint8_t* at = Locate(Region::Text, address, count);
    if (!at) return kBadAddress;
    std::copy_n(data, count, at);
    return 0;
}

bool Memory::Load(uint32_t address, const uint8_t* data, size_t count) {
    // The first region that holds the whole range takes the bytes, with no word-boundary rule for
    // the text area and no flash rule for flash.
    for (Region region : {Region::Ram, Region::Flash, Region::Text}) {
        if (uint8_t* at = Locate(region, address, count)) {
            std::copy_n(data, count, at);
            return true;
        }
    }
    return false;
}

}  // namespace tarvik::sim
