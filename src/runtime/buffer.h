// Byte buffers built from pooled 128-byte segments, and a read cursor over them.
//
// Byte i of a buffer lives in segment i / 128 at index i % 128. Segments come from the one
// process-wide segment pool and go back to it; they are never freed while the pool lives.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/locked_free_list.h"

namespace tarvik::runtime {

inline constexpr uint32_t kSegmentSize = 128;

struct TMxBufferSegment {
    TMxBufferSegment* Next = nullptr;
    uint8_t Data[kSegmentSize];
};

class TMxBufferSegmentPool {
public:
    TMxBufferSegmentPool() = default;  // its destruction frees every free segment
    TMxBufferSegmentPool(const TMxBufferSegmentPool&) = delete;
    TMxBufferSegmentPool& operator=(const TMxBufferSegmentPool&) = delete;

    TMxBufferSegment* GetSegment();
    void PutSegment(TMxBufferSegment* segment) { free_.Put(segment); }
    // Returns a linked chain of `count` segments from first to last in one locked step.
    void PutChain(TMxBufferSegment* first, TMxBufferSegment* last, uint32_t count) {
        free_.PutChain(first, last, count);
    }
    uint32_t Created() const { return free_.Created(); }
    uint32_t FreeCount() const { return free_.FreeCount(); }

private:
    TLockedFreeList<TMxBufferSegment, &TMxBufferSegment::Next> free_;
};

// The process-wide pool; the first raises "MxCreateBufferSegmentPool: pool already exists" when
// one exists, the accessor when none does.
void MxCreateBufferSegmentPool();
void MxDestroyBufferSegmentPool() noexcept;
TMxBufferSegmentPool& MxBufferSegmentPool();

// Not locked: a buffer belongs to one party at a time. Clearing keeps the first segment, so a
// buffer used again (a pooled message) takes short texts without going to the segment pool.
class TMxBuffer {
public:
    TMxBuffer() = default;
    ~TMxBuffer();  // returns every segment
    TMxBuffer(const TMxBuffer&) = delete;
    TMxBuffer& operator=(const TMxBuffer&) = delete;

    void Clear() noexcept;
    void AppendByte(uint8_t b);
    void Append(std::string_view bytes);
    uint32_t Size() const noexcept { return size_; }
    std::string Text() const;
    TMxBufferSegment* First() const noexcept { return first_; }

private:
    // Links a new last segment when the last one is full; the bytes that still fit in it.
    uint32_t RoomInLast();
    // Returns the `count` segments from `from` to last_ to the pool.
    void ReturnSegments(TMxBufferSegment* from, uint32_t count) noexcept;
    TMxBufferSegment* first_ = nullptr;
    TMxBufferSegment* last_ = nullptr;
    uint32_t size_ = 0;
};

// A read cursor; a segment is entered lazily, on the first access at its first byte.
class TMxBufferPointer {
public:
    void Init(const TMxBuffer* buffer) noexcept;
    bool EndOfBuffer() const;
    uint8_t GetByte();
    void Increment();
    uint32_t Position() const noexcept { return position_; }

private:
    void EnterSegment() noexcept;
    const TMxBuffer* buffer_ = nullptr;
    const TMxBufferSegment* segment_ = nullptr;
    uint32_t position_ = 0;
    bool segment_valid_ = false;
};

}  // namespace tarvik::runtime
