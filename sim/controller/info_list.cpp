// The simulated controller's information list in its memory.
#include "sim/controller/info_list.h"

namespace tarvik::sim {

namespace {

// The erased-flash value of a node's type field: a node whose type reads back as this marks the
// end of the list.
constexpr uint16_t kErased = 0xFFFF;

// Node fields by their 1-based byte position.
void PutNumber(Bytes& node, size_t position, uint32_t value, size_t size) {
    // Writes `size` bytes least significant first, at 1-based `position`: position 5 with size 2
    // fills node[4] and node[5].
    for (size_t i = 0; i < size; ++i) node[position - 1 + i] = static_cast<uint8_t>(value >> (8 * i));
}

void PutText(Bytes& node, size_t position, const std::string& text, size_t size) {
    // Shorter text is padded with 0 bytes and longer text is cut at `size`, so a text that fills
    // the field has no 0 byte after it.
    for (size_t i = 0; i < size; ++i) node[position - 1 + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

uint32_t InfoNodeAddresses(const Memory& memory) noexcept {
    // Rounds up to whole words. With DataSize 3, (136 + 2) / 3 gives 46 words, of which the last
    // holds only one node byte; with DataSize 4 and AddrIncrement 2 it is 34 words, or 68
    // addresses.
    const uint32_t words = (kInfoNodeSize + memory.DataSize() - 1) / memory.DataSize();
    return words * memory.AddrIncrement();
}

void WriteInfoList(Memory& memory, const std::vector<SimInfoNode>& nodes, uint32_t base) {
    uint64_t at = base;
    for (const SimInfoNode& n : nodes) {
        Bytes node(kInfoNodeSize, 0);
        PutNumber(node, 5, n.type, 2);
        PutText(node, 13, n.short_name, 16);
        PutNumber(node, 29, n.start_addr, 4);
        PutNumber(node, 45, n.version, 2);
        PutNumber(node, 47, n.sub_version, 2);
        PutText(node, 75, n.tree_name, 62);
        // The first node that fits no region ends the write, so no later node is placed either.
        if (at > UINT32_MAX || !memory.Load(static_cast<uint32_t>(at), node.data(), node.size())) return;
        at += InfoNodeAddresses(memory);
    }
}

std::optional<FoundInfoNode> FindInfoNode(const Memory& memory, uint32_t base, uint32_t key) {
    const uint32_t step = InfoNodeAddresses(memory);
    // Rounds up to the next node start, so a key between two nodes finds the later one. With a
    // step of 68, key base + 1 gives index 1, and any key at or below base gives the first node.
    const uint64_t index = key <= base ? 0 : (uint64_t{key} - base + step - 1) / step;
    const uint64_t address = base + index * step;
    if (address > UINT32_MAX) return std::nullopt;
    Bytes head;  // up to the type, bytes 5 and 6
    // `head` starts empty, and Read appends to it, so head[4] and head[5] are node bytes 5 and 6.
    // The address is base plus whole node steps, so it stays on a word boundary when base is on
    // one.
    if (memory.Read(static_cast<uint32_t>(address), 6, head) != 0) return std::nullopt;
    const uint16_t type = static_cast<uint16_t>(head[4] | head[5] << 8);
    if (type == kErased) return std::nullopt;
    return FoundInfoNode{static_cast<uint32_t>(address), type};
}

}  // namespace tarvik::sim
