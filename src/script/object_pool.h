// Memory for script objects: small objects come from per-size free lists, because decoding and
// running scripts create and drop them by the million and the general allocator dominated that.
//
// Cells are never handed back to the system; a freed cell serves the next object of its size.
// Under AddressSanitizer the pool steps aside so that use-after-free stays detectable.
#pragma once

#include <cstddef>

namespace tarvik::script {

void* AllocateObjectMemory(std::size_t size);
void FreeObjectMemory(void* p, std::size_t size) noexcept;

}  // namespace tarvik::script
