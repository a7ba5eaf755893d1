// Size-class free lists for script objects.
#include "script/object_pool.h"

#include <new>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_POOL_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVIK_POOL_DISABLED 1
#endif
#endif

namespace tarvik::script {

#ifdef TARVIK_POOL_DISABLED

void* AllocateObjectMemory(std::size_t size) { return ::operator new(size); }
void FreeObjectMemory(void* p, std::size_t) noexcept { ::operator delete(p); }

#else

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kClasses = 16;  // cells of 16 .. 256 bytes
constexpr std::size_t kChunkBytes = 64 * 1024;

struct FreeCell {
    FreeCell* next;
};

// One per thread: objects belong to the main thread, but nothing breaks if another thread
// creates one. A cell freed on another thread simply joins that thread's list.
struct Pool {
    FreeCell* free[kClasses] = {};
    char* bump[kClasses] = {};
    char* end[kClasses] = {};
    std::vector<void*> chunks;

    ~Pool() {
        for (void* c : chunks) ::operator delete(c);
    }
};

// Leaked on purpose: objects may be released during static destruction. A plain pointer, so that
// reaching it costs no initialisation check.
thread_local constinit Pool* t_pool = nullptr;

Pool& ThePool() {
    if (!t_pool) [[unlikely]]
        t_pool = new Pool();
    return *t_pool;
}

std::size_t ClassOf(std::size_t size) noexcept { return (size + kGranule - 1) / kGranule - 1; }

}  // namespace

void* AllocateObjectMemory(std::size_t size) {
    const std::size_t c = ClassOf(size);
    if (size == 0 || c >= kClasses) return ::operator new(size);
    Pool& pool = ThePool();
    if (FreeCell* cell = pool.free[c]) {
        pool.free[c] = cell->next;
        return cell;
    }
    const std::size_t cell_size = (c + 1) * kGranule;
    if (static_cast<std::size_t>(pool.end[c] - pool.bump[c]) < cell_size) {
        char* chunk = static_cast<char*>(::operator new(kChunkBytes));
        pool.chunks.push_back(chunk);
        pool.bump[c] = chunk;
        pool.end[c] = chunk + kChunkBytes;
    }
    void* p = pool.bump[c];
    pool.bump[c] += cell_size;
    return p;
}

void FreeObjectMemory(void* p, std::size_t size) noexcept {
    const std::size_t c = ClassOf(size);
    if (size == 0 || c >= kClasses) {
        ::operator delete(p);
        return;
    }
    Pool& pool = ThePool();
    auto* cell = static_cast<FreeCell*>(p);
    cell->next = pool.free[c];
    pool.free[c] = cell;
}

#endif

}  // namespace tarvik::script
