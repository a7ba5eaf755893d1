// Spare numbers and booleans: a dead TSLLongint, TSLDouble or TSLBoolean is kept whole for the
// next New of its class. Scripts make and drop them by the million (every comparison, every
// copied number), and reusing one costs a few stores instead of a destruction and a construction.
//
// Nobody can tell: a spare has no references and counts as destroyed, the trace hook sees every
// creation and destruction (no spares while tracing), and numbers carrying debug information are
// destroyed as before. Under AddressSanitizer spares are off, so that use after free stays
// detectable.
#pragma once

#include <cstdint>

#include "script/objects/refobj.h"

namespace tarvik::script::detail {

#if defined(__SANITIZE_ADDRESS__)
#define TARVIK_SPARES_DISABLED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVIK_SPARES_DISABLED 1
#endif
#endif
#ifdef TARVIK_SPARES_DISABLED
inline constexpr bool kSparesEnabled = false;
#else
inline constexpr bool kSparesEnabled = true;
#endif

inline constexpr int32_t kSpareCapacity = 256;

struct SpareList {
    TRefObj* items[kSpareCapacity];
    int32_t count;
};
// One list per kind (Longint, Double, Boolean) and thread. Plain thread-locals: reaching them
// costs no initialisation check.
inline thread_local constinit SpareList g_spares[3] = {};

constexpr bool IsSpareKind(TObjKind kind) noexcept {
    return kind == TObjKind::Longint || kind == TObjKind::Double || kind == TObjKind::Boolean;
}
inline SpareList& SparesOf(TObjKind kind) noexcept { return g_spares[static_cast<int>(kind) - 1]; }

// A spare of another kind remade as an object of kind (default value) in its memory, counted
// live; nullptr when there are no spares at all.
TRefObj* RemakeSpare(TObjKind kind) noexcept;

// A spare of class T itself counted live again, or nullptr.
template <typename T>
T* TakeOwnSpare() noexcept {
    if constexpr (!kSparesEnabled) return nullptr;
    SpareList& list = SparesOf(T::kKind);
    if (g_tracing || list.count == 0) return nullptr;
    ++g_ref_counters.live_objects;
    return static_cast<T*>(list.items[--list.count]);
}

// A spare of class T counted live again, or nullptr. The three classes have the same size, so
// a spare of another class serves when T has none (results change class: a comparison of two
// numbers leaves a boolean).
template <typename T>
T* TakeSpare() noexcept {
    if constexpr (!kSparesEnabled) return nullptr;
    if (g_tracing) return nullptr;
    SpareList& list = SparesOf(T::kKind);
    if (list.count == 0) {
        // Decoding makes numbers by the million with no spares about: no call then.
        if ((g_spares[0].count | g_spares[1].count | g_spares[2].count) == 0) return nullptr;
        return static_cast<T*>(RemakeSpare(T::kKind));
    }
    ++g_ref_counters.live_objects;
    return static_cast<T*>(list.items[--list.count]);
}

// Makes sure the thread's spares are destroyed when it ends (once per thread).
void RegisterSpareReleaser() noexcept;
inline thread_local constinit bool g_spare_releaser_registered = false;

// Keeps a dead object of a spare kind; false when it must be destroyed instead.
inline bool KeepSpare(TRefObj* obj) noexcept {
    if constexpr (!kSparesEnabled) return false;
    if (g_tracing || obj->CarriesDbgInfo()) return false;
    SpareList& list = SparesOf(obj->Kind());
    if (list.count == kSpareCapacity) return false;
    if (!g_spare_releaser_registered) RegisterSpareReleaser();
    list.items[list.count++] = obj;
    --g_ref_counters.live_objects;
    return true;
}

}  // namespace tarvik::script::detail
