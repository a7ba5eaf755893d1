// Size-class chunks for script objects; the free lists are inline (object_pool.h).
#include "script/objects/object_pool.h"

#include <new>
#include <vector>

namespace tarvik::script {

#ifdef TARVIK_POOL_DISABLED

void* AllocateObjectMemory(std::size_t size) { return ::operator new(size); }
void FreeObjectMemory(void* p, std::size_t) noexcept { ::operator delete(p); }

#else

namespace object_pool {
namespace {

constexpr std::size_t kChunkBytes = 64 * 1024;

struct Chunks {
    char* bump[kClasses] = {};
    char* end[kClasses] = {};
    std::vector<void*> chunks;

    ~Chunks() {
        for (void* c : chunks) ::operator delete(c);
    }
};

Chunks& TheChunks() {
    // Leaked on purpose: objects may be released during static destruction.
    thread_local Chunks* chunks = new Chunks();
    return *chunks;
}

}  // namespace

void* AllocateFresh(std::size_t c) {
    Chunks& pool = TheChunks();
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

}  // namespace object_pool

#endif

}  // namespace tarvik::script
