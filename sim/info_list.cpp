// The simulated controller's information list in its memory.
#include "info_list.h"

#include "controller.h"

namespace tarvik::sim {

namespace {

// A type word reading all ones marks erased memory, the end of the list.
constexpr uint16_t kErased = 0xFFFF;

// Node fields by their 1-based byte position.
void PutNumber(Bytes& node, size_t position, uint32_t value, size_t size) {
    // Little-endian: a type at position 5 fills node bytes 4 and 5, low byte first.
    for (size_t i = 0; i < size; ++i) node[position - 1 + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Zero-padded; longer text is cut, and a text that fills the field gets no terminating zero.
void PutText(Bytes& node, size_t position, const std::string& text, size_t size) {
    for (size_t i = 0; i < size; ++i) node[position - 1 + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : 0;
}

}  // namespace

void WriteInfoList(Controller& controller, const std::vector<SimInfoNode>& nodes, uint32_t base) {
    uint32_t at = base;
    for (const SimInfoNode& n : nodes) {
        Bytes node(kInfoNodeSize, 0);
        PutNumber(node, 5, n.type, 2);
        PutText(node, 13, n.short_name, 16);
        PutNumber(node, 29, n.start_addr, 4);
        PutNumber(node, 45, n.version, 2);
        PutNumber(node, 47, n.sub_version, 2);
        PutText(node, 75, n.tree_name, 62);
        uint8_t probe = 0;
        // Only the node's first and last bytes are probed; the first node that does not fit ends
        // the loop, so all later nodes are dropped too.
        if (!controller.Peek(at, probe) || !controller.Peek(at + kInfoNodeSize - 1, probe)) return;
        for (uint32_t i = 0; i < kInfoNodeSize; ++i) controller.Poke(at + i, node[i]);
        at += kInfoNodeSize;
    }
}

std::optional<FoundInfoNode> FindInfoNode(const Controller& controller, uint32_t base, uint32_t key) {
    // Rounds up to a node boundary: base 0x1000 and key 0x1001 give index 1, address 0x1088.
    const uint64_t index = key <= base ? 0 : (uint64_t{key} - base + kInfoNodeSize - 1) / kInfoNodeSize;
    const uint64_t address = base + index * kInfoNodeSize;
    if (address > UINT32_MAX - kInfoNodeSize) return std::nullopt;
    uint8_t low = 0, high = 0;
    // The type word, low byte first, at node bytes 4 and 5, where WriteInfoList puts it.
    if (!controller.Peek(static_cast<uint32_t>(address) + 4, low) || !controller.Peek(static_cast<uint32_t>(address) + 5, high))
        return std::nullopt;
    const uint16_t type = static_cast<uint16_t>(low | high << 8);
    if (type == kErased) return std::nullopt;
    return FoundInfoNode{static_cast<uint32_t>(address), type};
}

}  // namespace tarvik::sim
