// Reference counting, the auto-release pool and the destruction queue that keeps deep trees
// from recursing without bound.
#include "script/objects/refobj.h"

#include <string>

#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/object_pool.h"
#include "script/objects/object_spares.h"

namespace tarvik::script {
namespace {

// Objects whose last reference went while another object was being destroyed; destroyed by the
// outermost destruction in turn, so a deep tree needs no deep native stack.
// Set when the thread's queue is gone (thread exit): objects a thread-local or static holder
// releases after that are destroyed directly. The flags are plain thread-locals, cheap to read on
// every destruction; the queue itself is touched only when a destruction releases more objects.
thread_local constinit bool g_queue_gone = false;
thread_local constinit bool g_destroying = false;
thread_local constinit size_t g_pending = 0;

struct DestructionQueue {
    std::vector<TRefObj*> pending;
    ~DestructionQueue() { g_queue_gone = true; }
};
thread_local DestructionQueue g_queue;

void Delete(TRefObj* obj) noexcept {
    // The class name is only known before the destructors run.
    if (detail::g_tracing) TRefObjManager::Instance().TraceDestroy(*obj);
    delete obj;
}

constexpr size_t kInitialPoolCapacity = 2000;

}  // namespace

namespace detail {

namespace {

// Kept apart from Destroy, so that keeping a spare (most destructions) pays for no stack frame.
[[gnu::noinline]] void DestroyNow(TRefObj* obj) noexcept {
    if (g_destroying) {
        if (g_queue_gone) {
            Delete(obj);
            return;
        }
        g_queue.pending.push_back(obj);
        ++g_pending;
        return;
    }
    g_destroying = true;
    Delete(obj);
    while (g_pending > 0) {
        TRefObj* next = g_queue.pending.back();
        g_queue.pending.pop_back();
        --g_pending;
        Delete(next);
    }
    g_destroying = false;
}

}  // namespace

void Destroy(TRefObj* obj) noexcept {
    if (IsSpareKind(obj->Kind()) && KeepSpare(obj)) return;
    DestroyNow(obj);
}

void ThrowReleaseOfFloating(const TRefObj& obj) {
    throw Exception(Format("%s.Release: reference counter is zero", obj.ClassName()));
}

void ReportReleaseOfFloating(const TRefObj& obj) noexcept {
    platform::ReportInternalError(Format("%s.Release: reference counter is zero", obj.ClassName()));
}

}  // namespace detail

void* TRefObj::operator new(std::size_t size) { return AllocateObjectMemory(size); }
void TRefObj::operator delete(void* p, std::size_t size) noexcept { FreeObjectMemory(p, size); }

void detail::AddToPool(TRefObj* obj) { TRefObjManager::Instance().AddToPool(obj); }

void detail::ReportDestroyedWhileHeld() noexcept { platform::ReportInternalError("Error using reference counting"); }

TRefObj* TRefObj::AutoRelease() {
    if (count_ <= 0) throw Exception(Format("%s.AutoRelease: reference counter is zero", ClassName()));
    TRefObjManager::Instance().AddToPool(this);
    return this;
}

TRefObjManager& TRefObjManager::Instance() noexcept {
    static TRefObjManager manager;
    return manager;
}

TRefObjManager::TRefObjManager() { pool_.reserve(kInitialPoolCapacity); }

void TRefObjManager::AddToPool(TRefObj* obj) {
    // The vector grows geometrically, so filling the pool between drains stays linear.
    pool_.push_back(obj);
}

void TRefObjManager::ReleasePool() {
    std::vector<TRefObj*> drained;
    drained.reserve(kInitialPoolCapacity);
    drained.swap(pool_);
    for (TRefObj* obj : drained) obj->ReleaseQuietly();
}

void TRefObjManager::TraceCreate(const TRefObj& obj) const { Trace("Create ", obj.ClassName()); }
void TRefObjManager::TraceDestroy(const TRefObj& obj) const noexcept { Trace("Destroy ", obj.ClassName()); }

void TRefObjManager::Trace(const char* verb, const char* class_name) const noexcept {
    if (!trace_hook_) return;
    try {
        std::string text = std::string(verb) + class_name;
        trace_hook_(text.c_str(), trace_user_);
    } catch (...) {
    }
}

}  // namespace tarvik::script
