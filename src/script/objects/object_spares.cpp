// Keeping dead numbers and booleans for reuse, and releasing them when their thread ends.
#include "script/objects/object_spares.h"

#include <new>

#include "script/objects/object.h"

namespace tarvik::script::detail {
namespace {

// Destroys the thread's spares when the thread ends; touched once per thread, when the first
// spare is kept, because a thread-local with a destructor costs a check on every access.
struct SpareReleaser {
    ~SpareReleaser() {
        for (SpareList& list : g_spares) {
            while (list.count > 0) {
                TRefObj* obj = list.items[--list.count];
                ++g_ref_counters.live_objects;  // the destructor counts it dead again
                delete obj;
            }
        }
    }
};

}  // namespace

void RegisterSpareReleaser() noexcept {
    thread_local SpareReleaser releaser;
    (void)releaser;
    g_spare_releaser_registered = true;
}

TRefObj* RemakeSpare(TObjKind kind) noexcept {
    for (SpareList& list : g_spares) {
        if (list.count == 0) continue;
        TRefObj* obj = list.items[--list.count];
        ++g_ref_counters.live_objects;  // the destructor counts it dead, the constructor live again
        EndLeafInPlace(obj);
        void* cell = obj;
        switch (kind) {
            case TObjKind::Longint: return ::new (cell) TSLLongint();
            case TObjKind::Double: return ::new (cell) TSLDouble();
            default: return ::new (cell) TSLBoolean();
        }
    }
    return nullptr;
}

}  // namespace tarvik::script::detail
