// Memory for script objects: small objects come from per-size free lists, because decoding and
// running scripts create and drop them by the million and the general allocator dominated that.
//
// Cells are never handed back to the system; a freed cell serves the next object of its size.
// Taking a cell from its list and giving it back are inline: they run once per object.
// Under AddressSanitizer the pool steps aside so that use-after-free stays detectable.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVIK_POOL_DISABLED 1
#endif
#endif

namespace tarvik::script {

#ifdef TARVIK_POOL_DISABLED

void* AllocateObjectMemory(std::size_t size);
void FreeObjectMemory(void* p, std::size_t size) noexcept;

#else

namespace object_pool {

inline constexpr std::size_t kGranule = 16;
inline constexpr std::size_t kClasses = 16;  // cells of 16 .. 256 bytes

struct FreeCell {
    FreeCell* next;
};

// One set of lists per thread: objects belong to the main thread, but nothing breaks if another
// thread creates one. A cell freed on another thread simply joins that thread's list.
inline thread_local constinit FreeCell* t_free[kClasses] = {};

// The size class of a pooled size, kClasses for sizes the general allocator serves.
constexpr std::size_t ClassOf(std::size_t size) noexcept {
    return size == 0 || size > kClasses * kGranule ? kClasses : (size - 1) / kGranule;
}

// A cell that no free list holds: carved from the thread's current chunk of its class.
void* AllocateFresh(std::size_t size_class);

}  // namespace object_pool

inline void* AllocateObjectMemory(std::size_t size) {
    const std::size_t c = object_pool::ClassOf(size);
    if (c == object_pool::kClasses) return ::operator new(size);
    if (object_pool::FreeCell* cell = object_pool::t_free[c]) {
        object_pool::t_free[c] = cell->next;
        return cell;
    }
    return object_pool::AllocateFresh(c);
}

inline void FreeObjectMemory(void* p, std::size_t size) noexcept {
    const std::size_t c = object_pool::ClassOf(size);
    if (c == object_pool::kClasses) {
        ::operator delete(p);
        return;
    }
    auto* cell = static_cast<object_pool::FreeCell*>(p);
    cell->next = object_pool::t_free[c];
    object_pool::t_free[c] = cell;
}

#endif

}  // namespace tarvik::script
