// The simulated controller's information list: 136-byte nodes back to back in flash (a program
// node, then one node per firmware module), placed there once and found again by reading the
// memory, so that what a later flash write or erase leaves is what the find-info request reports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "sim/controller/memory.h"
#include "sim/controller/model.h"

namespace tarvik::sim {

constexpr uint32_t kInfoNodeSize = 136;

// The device addresses one node spans: whole words, the last one partly used when the word size
// does not divide the node size, so that nodes never overlap.
uint32_t InfoNodeAddresses(const Memory& memory) noexcept;

// Places the nodes from `base` on in the memory as they are (no flash rules); nodes that do not
// fit are left out.
void WriteInfoList(Memory& memory, const std::vector<SimInfoNode>& nodes, uint32_t base);

struct FoundInfoNode {
    uint32_t address;
    uint16_t type;
};

// The first node of the list at `base` that starts at or after `key`; none past the last node
// (erased flash, or memory that is not there).
std::optional<FoundInfoNode> FindInfoNode(const Memory& memory, uint32_t base, uint32_t key);

}  // namespace tarvik::sim
