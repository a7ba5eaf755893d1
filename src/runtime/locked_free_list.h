// TLockedFreeList: the locked, intrusive list of free objects behind the runtime's pools
// (buffer segments, messages). They are taken and given back by the million and never freed
// while their pool lives; any thread may take or give back.
#pragma once

#include <cstdint>
#include <mutex>

namespace tarvik::runtime {

// Next is the member that links a free object to the next one.
template <typename T, T* T::*Next>
class TLockedFreeList {
public:
    TLockedFreeList() = default;
    ~TLockedFreeList() {
        while (head_) {
            T* next = head_->*Next;
            delete head_;
            head_ = next;
        }
    }
    TLockedFreeList(const TLockedFreeList&) = delete;
    TLockedFreeList& operator=(const TLockedFreeList&) = delete;

    // A free object, unlinked; nullptr when there is none, counted as one the caller makes.
    T* Take() {
        std::lock_guard lock(lock_);
        if (!head_) {
            ++created_;
            return nullptr;
        }
        T* obj = head_;
        head_ = obj->*Next;
        obj->*Next = nullptr;
        --free_count_;
        return obj;
    }
    void Put(T* obj) { PutChain(obj, obj, 1); }
    // A linked chain of count objects from first to last, in one locked step.
    void PutChain(T* first, T* last, uint32_t count) {
        std::lock_guard lock(lock_);
        last->*Next = head_;
        head_ = first;
        free_count_ += count;
    }
    uint32_t Created() const {
        std::lock_guard lock(lock_);
        return created_;
    }
    uint32_t FreeCount() const {
        std::lock_guard lock(lock_);
        return free_count_;
    }

private:
    mutable std::mutex lock_;
    T* head_ = nullptr;
    uint32_t created_ = 0;
    uint32_t free_count_ = 0;
};

}  // namespace tarvik::runtime
