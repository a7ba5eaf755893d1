// Recycles the memory of the small value objects (numbers, booleans) that scripts create and
// drop by the million: a per-thread free list per size instead of a trip to malloc each time.
//
// Under AddressSanitizer the pool is bypassed, so freed objects stay poisoned for the checks.
#pragma once

#include <cstddef>
#include <new>

namespace tarvik::script::detail {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kPoolSmallObjects = false;
#else
inline constexpr bool kPoolSmallObjects = true;
#endif

template <size_t Size>
class SmallObjectPool {
public:
    static void* Allocate() {
        if constexpr (kPoolSmallObjects) {
            FreeList& list = List();
            if (list.head) {
                Node* n = list.head;
                list.head = n->next;
                --list.count;
                return n;
            }
        }
        return ::operator new(Size);
    }
    static void Free(void* p) noexcept {
        if constexpr (kPoolSmallObjects) {
            FreeList& list = List();
            // A bounded list: a burst of frees does not keep its memory forever.
            if (list.count < kMaxKept) {
                auto* n = static_cast<Node*>(p);
                n->next = list.head;
                list.head = n;
                ++list.count;
                return;
            }
        }
        ::operator delete(p);
    }

private:
    struct Node {
        Node* next;
    };
    static_assert(Size >= sizeof(Node));
    static constexpr size_t kMaxKept = 4096;
    struct FreeList {
        Node* head = nullptr;
        size_t count = 0;
        ~FreeList() {
            while (head) {
                Node* n = head;
                head = n->next;
                ::operator delete(n);
            }
        }
    };
    static FreeList& List() {
        thread_local FreeList list;
        return list;
    }
};

}  // namespace tarvik::script::detail

// Gives a class the pooled allocation; put it in the class body.
#define TSL_POOLED_ALLOCATION(Class)                                                        \
    static void* operator new(size_t size) {                                                \
        if (size != sizeof(Class)) return ::operator new(size);                             \
        return ::tarvik::script::detail::SmallObjectPool<sizeof(Class)>::Allocate();        \
    }                                                                                       \
    static void operator delete(void* p, size_t size) noexcept {                            \
        if (size != sizeof(Class)) return ::operator delete(p);                             \
        ::tarvik::script::detail::SmallObjectPool<sizeof(Class)>::Free(p);                  \
    }
