// Reference counting of script objects: TRefObj, the process-wide TRefObjManager with its
// auto-release pool, class descriptors, and the Ref<T> handle that C++ code uses to hold objects.
//
// A new object is floating (count 0). Containers retain what they store and release what they
// drop; the last Release destroys the object at once. Inside C++ an object is held by a Ref<T>,
// which retains on construction and releases on destruction, so nothing leaks on a failure path.
// Script objects belong to the main thread: counts and the pool are not synchronised.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace tarvik::script {

// The class reference of a script class: its name (visible in messages) and its base.
struct TClassInfo {
    const char* name;
    const TClassInfo* parent;
    // Objects of this class run when an executable name reaches them (blocks, built-ins).
    bool executable_kind = false;

    // The root class.
    explicit constexpr TClassInfo(const char* n) : name(n), parent(nullptr) {}
    // A class derived from base.
    constexpr TClassInfo(const char* n, const TClassInfo* base, bool executable_root = false)
        : name(n), parent(base), executable_kind(executable_root || base->executable_kind) {}

    constexpr bool InheritsFrom(const TClassInfo& other) const noexcept {
        for (const TClassInfo* c = this; c; c = c->parent)
            if (c == &other) return true;
        return false;
    }
};

// Declares the class descriptor of a script class; put it first in the class body.
#define TSL_CLASS(Name, Base)                                                              \
public:                                                                                    \
    static constexpr ::tarvik::script::TClassInfo kClass{#Name, &Base::kClass};            \
    const ::tarvik::script::TClassInfo& GetClass() const noexcept override { return kClass; }

// The same for the roots of the executable classes.
#define TSL_EXECUTABLE_CLASS(Name, Base)                                                   \
public:                                                                                    \
    static constexpr ::tarvik::script::TClassInfo kClass{#Name, &Base::kClass, true};      \
    const ::tarvik::script::TClassInfo& GetClass() const noexcept override { return kClass; }

namespace detail {
struct CellReuse;
}

// The exact class of the objects the interpreter handles on every token, kept in the object so
// that the hot paths need no virtual call to tell them apart.
// Builtin marks the System dictionary's procedures: held by that dictionary, never looking at
// themselves once their work has begun, and never waiting after popping their own tokenizer.
enum class TObjKind : uint8_t { Other, Longint, Double, Boolean, String, Ident, BlockTokenizer, Builtin };

class TRefObj {
public:
    static constexpr TClassInfo kClass{"TRefObj"};
    virtual const TClassInfo& GetClass() const noexcept { return kClass; }
    const char* ClassName() const noexcept { return GetClass().name; }
    bool InheritsFrom(const TClassInfo& cls) const noexcept { return GetClass().InheritsFrom(cls); }
    template <typename T>
    bool Is() const noexcept {
        if constexpr (requires { T::kKind; })
            return kind_ == T::kKind;
        else
            return GetClass().InheritsFrom(T::kClass);
    }
    TObjKind Kind() const noexcept { return kind_; }
    // The class's objects run when an executable name reaches them (its executable_kind).
    bool RunsWhenNamed() const noexcept { return runs_when_named_; }
    // The object carries debug information (decoded with it).
    bool CarriesDbgInfo() const noexcept { return carries_dbg_info_; }

    // Script objects come from the object pool (object_pool.h).
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size) noexcept;

    // With auto_release the object is retained once and placed in the pool.
    explicit TRefObj(bool auto_release = false);
    TRefObj(const TRefObj&) = delete;
    TRefObj& operator=(const TRefObj&) = delete;
    virtual ~TRefObj();

    void Retain() noexcept;
    // Raises "%s.Release: reference counter is zero" on a floating object.
    void Release();
    // For destructors and cleanup paths: reports instead of raising.
    void ReleaseQuietly() noexcept;
    // Raises "%s.AutoRelease: reference counter is zero" on a floating object.
    TRefObj* AutoRelease();
    int32_t GetRefCount() const noexcept { return count_; }
    // Runs once the most derived constructor has finished (New<T> calls it): the place for
    // set-up that needs virtual dispatch.
    virtual void AfterConstruction() {}

protected:
    // For final classes that declare kKind, and for the roots of the executable classes.
    void SetKind(TObjKind kind) noexcept { kind_ = kind; }
    void SetRunsWhenNamed() noexcept { runs_when_named_ = true; }
    void SetCarriesDbgInfo(bool carries) noexcept { carries_dbg_info_ = carries; }

private:
    friend struct detail::CellReuse;
    int32_t count_ = 0;
    TObjKind kind_ = TObjKind::Other;
    bool runs_when_named_ = false;
    bool carries_dbg_info_ = false;
};

using TraceHook = void (*)(const char* text, void* user);

namespace detail {
// The manager's counters, kept where the inline counting operations reach them directly.
struct RefCounters {
    int64_t live_objects = 0;
    int64_t outstanding_retains = 0;
};
inline constinit RefCounters g_ref_counters{};
// The count of outstanding retains is a diagnostic: optimised builds skip it on the hot path.
#ifdef NDEBUG
inline constexpr bool kCountRetains = false;
#else
inline constexpr bool kCountRetains = true;
#endif
// Set while a trace hook is assigned, so that creating objects needs no call otherwise.
inline constinit bool g_tracing = false;
// Changes whenever the dictionary a name resolves to may have changed: a dictionary gained or
// lost a name, or a dictionary stack changed. Replacing the value of a name keeps the epoch.
// Name lookups remember for one epoch in which dictionary they found a name.
inline constinit uint64_t g_binding_epoch = 1;
[[noreturn]] void ThrowReleaseOfFloating(const TRefObj& obj);
void Destroy(TRefObj* obj) noexcept;
void ReportReleaseOfFloating(const TRefObj& obj) noexcept;
void ReportDestroyedWhileHeld() noexcept;
void AddToPool(TRefObj* obj);
}  // namespace detail

namespace detail {
// For an object whose memory is reused for another one (Reincarnate in object.h): its holder's
// reference goes with it, so that its destructor sees a count of zero.
struct CellReuse {
    static void ForgetHolder(TRefObj& obj) noexcept {
        obj.count_ = 0;
        if constexpr (kCountRetains) --g_ref_counters.outstanding_retains;
    }
};
}  // namespace detail

// The process-wide manager: pool and counters.
class TRefObjManager {
public:
    static TRefObjManager& Instance() noexcept;

    // Releases every pooled object in insertion order and empties the pool.
    void ReleasePool();
    size_t PoolSize() const noexcept { return pool_.size(); }
    size_t PoolCapacity() const noexcept { return pool_.capacity(); }
    int64_t LiveObjects() const noexcept { return detail::g_ref_counters.live_objects; }
    // Counted in debug builds only (0 otherwise).
    int64_t OutstandingRetains() const noexcept { return detail::g_ref_counters.outstanding_retains; }

    void SetTraceHook(TraceHook hook, void* user) noexcept {
        trace_hook_ = hook;
        trace_user_ = user;
        detail::g_tracing = hook != nullptr;
    }
    void TraceCreate(const TRefObj& obj) const;
    void TraceDestroy(const TRefObj& obj) const noexcept;

private:
    friend class TRefObj;
    friend void detail::AddToPool(TRefObj* obj);
    TRefObjManager();
    void AddToPool(TRefObj* obj);
    void Trace(const char* verb, const char* class_name) const noexcept;

    std::vector<TRefObj*> pool_;
    TraceHook trace_hook_ = nullptr;
    void* trace_user_ = nullptr;
};

// An owning handle: retains what it holds, releases it when dropped.
template <typename T>
class Ref {
public:
    Ref() noexcept = default;
    Ref(std::nullptr_t) noexcept {}
    Ref(T* p) noexcept : p_(p) {
        if (p_) p_->Retain();
    }
    Ref(const Ref& other) noexcept : Ref(other.p_) {}
    Ref(Ref&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    template <typename U>
    Ref(const Ref<U>& other) noexcept : Ref(static_cast<T*>(other.get())) {}
    template <typename U>
    Ref(Ref<U>&& other) noexcept : p_(other.Detach()) {}
    ~Ref() {
        if (p_) p_->ReleaseQuietly();
    }
    Ref& operator=(Ref other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }

    // Takes over a pointer whose retain the caller already holds.
    static Ref Adopt(T* p) noexcept {
        Ref r;
        r.p_ = p;
        return r;
    }
    // Gives up the pointer without releasing it; the caller now holds the retain.
    T* Detach() noexcept { return std::exchange(p_, nullptr); }

    T* get() const noexcept { return p_; }
    T* operator->() const noexcept { return p_; }
    T& operator*() const noexcept { return *p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// Construction, retain and release run for every object the decoder or the interpreter makes or
// passes on, so they are inline.
inline TRefObj::TRefObj(bool auto_release) {
    ++detail::g_ref_counters.live_objects;
    if (auto_release) [[unlikely]] {
        Retain();
        detail::AddToPool(this);
    }
}

// Numbers and booleans are destroyed and made again by the million: the check is inline.
inline TRefObj::~TRefObj() {
    --detail::g_ref_counters.live_objects;
    if (count_ != 0) [[unlikely]]
        detail::ReportDestroyedWhileHeld();
}

inline void TRefObj::Retain() noexcept {
    ++count_;
    if constexpr (detail::kCountRetains) ++detail::g_ref_counters.outstanding_retains;
}

inline void TRefObj::Release() {
    if (count_ <= 0) detail::ThrowReleaseOfFloating(*this);
    if constexpr (detail::kCountRetains) --detail::g_ref_counters.outstanding_retains;
    if (--count_ == 0) detail::Destroy(this);
}

inline void TRefObj::ReleaseQuietly() noexcept {
    if (count_ <= 0) [[unlikely]] {
        detail::ReportReleaseOfFloating(*this);
        return;
    }
    if constexpr (detail::kCountRetains) --detail::g_ref_counters.outstanding_retains;
    if (--count_ == 0) detail::Destroy(this);
}

// Creates a script object held by a handle, reporting it to the trace hook.
template <typename T, typename... Args>
Ref<T> New(Args&&... args) {
    static_assert(sizeof(TRefObj) == 16, "the tags live in the counter's padding");
    // Numbers and booleans reuse a spare of their class when there is one (object_spares.h).
    if constexpr (sizeof...(Args) == 1 && requires { T::TakeSpare(); }) {
        if (T* spare = T::TakeSpare()) {
            spare->SetValue(std::forward<Args>(args)...);
            return Ref<T>(spare);
        }
    }
    Ref<T> r(new T(std::forward<Args>(args)...));
    if (detail::g_tracing) TRefObjManager::Instance().TraceCreate(*r);
    r->AfterConstruction();
    return r;
}

}  // namespace tarvik::script
