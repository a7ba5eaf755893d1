// The simulated controller's information list: 136-byte nodes back to back in its memory (a
// program node, then one node per firmware module), written there and found again by reading
// the memory, so that what a later flash write leaves is what the find-info request reports.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "model.h"

namespace tarvik::sim {

class Controller;

// Writes the nodes from `base` on through the controller's memory; nodes that do not fit are
// left out.
void WriteInfoList(Controller& controller, const std::vector<SimInfoNode>& nodes, uint32_t base);

struct FoundInfoNode {
    uint32_t address;
    uint16_t type;
};

// The first node of the list at `base` that starts at or after `key`; none past the last node
// (erased memory, or memory that is not there).
std::optional<FoundInfoNode> FindInfoNode(const Controller& controller, uint32_t base, uint32_t key);

}  // namespace tarvik::sim
