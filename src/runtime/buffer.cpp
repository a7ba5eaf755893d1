// The segment pool, segmented buffers and their read cursor.
#include "runtime/buffer.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "platform/exception.h"

namespace tarvik::runtime {
namespace {
// The one pool; the compare-and-swap keeps a second creation from replacing it.
std::atomic<TMxBufferSegmentPool*> g_segments{nullptr};
}

TMxBufferSegment* TMxBufferSegmentPool::GetSegment() {
    if (TMxBufferSegment* s = free_.Take()) return s;
    // Take has already counted this segment as created.
    return new TMxBufferSegment;
}

void MxCreateBufferSegmentPool() {
    auto* pool = new TMxBufferSegmentPool;
    TMxBufferSegmentPool* expected = nullptr;
    if (!g_segments.compare_exchange_strong(expected, pool)) {
        delete pool;
        throw Exception("MxCreateBufferSegmentPool: pool already exists");
    }
}

// Exchanging first means a second destroy deletes nothing.
void MxDestroyBufferSegmentPool() noexcept { delete g_segments.exchange(nullptr); }

TMxBufferSegmentPool& MxBufferSegmentPool() {
    // Acquire sees the pool fully built, because creation publishes it with a sequentially
    // consistent swap.
    TMxBufferSegmentPool* pool = g_segments.load(std::memory_order_acquire);
    if (!pool) throw Exception("MxBufferSegmentPool: pool not created");
    return *pool;
}

void TMxBuffer::Clear() noexcept {
    if (size_ > kSegmentSize) {
        // Counts the segments past the first: a size of 300 spans 3 segments, so 2 go back; at 128
        // or less only the kept first segment exists.
        uint32_t count = (size_ + kSegmentSize - 1) / kSegmentSize - 1;
        ReturnSegments(first_->Next, count);
        first_->Next = nullptr;
    }
    last_ = first_;
    size_ = 0;
}

TMxBuffer::~TMxBuffer() {
    // At least one, because a cleared buffer still holds its first segment at size 0.
    if (first_) ReturnSegments(first_, std::max<uint32_t>(1, (size_ + kSegmentSize - 1) / kSegmentSize));
}

void TMxBuffer::ReturnSegments(TMxBufferSegment* from, uint32_t count) noexcept {
    // A buffer holds segments only while the pool exists: the pool outlives every message.
    if (TMxBufferSegmentPool* pool = g_segments.load(std::memory_order_acquire)) pool->PutChain(from, last_, count);
}

uint32_t TMxBuffer::RoomInLast() {
    if (size_ == UINT32_MAX) throw EOutOfResources("TMxBuffer.AppendByte: buffer full");
    uint32_t index = size_ % kSegmentSize;
    // A multiple of 128 with bytes already written means the last segment is full: at size 128 a
    // second segment is linked.
    if (index == 0 && (size_ > 0 || !first_)) {  // an empty buffer writes into the segment it kept
        TMxBufferSegment* s = MxBufferSegmentPool().GetSegment();
        if (last_) last_->Next = s; else first_ = s;
        last_ = s;
    }
    // Capped so that size_ never passes UINT32_MAX.
    return std::min(kSegmentSize - index, UINT32_MAX - size_);
}

void TMxBuffer::AppendByte(uint8_t b) {
    RoomInLast();
    // RoomInLast has made sure that last_ has space at this index.
    last_->Data[size_ % kSegmentSize] = b;
    ++size_;
}

void TMxBuffer::Append(std::string_view bytes) {
    // A segment's worth at a time rather than byte by byte: texts are appended by the million.
    while (!bytes.empty()) {
        uint32_t n = static_cast<uint32_t>(std::min<size_t>(bytes.size(), RoomInLast()));
        // Copies at most the room that is left, so each round either fills the last segment or
        // ends the text.
        std::memcpy(last_->Data + size_ % kSegmentSize, bytes.data(), n);
        size_ += n;
        bytes.remove_prefix(n);
    }
}

std::string TMxBuffer::Text() const {
    std::string out;
    out.reserve(size_);
    uint32_t left = size_;
    for (const TMxBufferSegment* s = first_; s && left > 0; s = s->Next) {
        // Every segment is full except the last, which holds the remainder.
        uint32_t n = left < kSegmentSize ? left : kSegmentSize;
        out.append(reinterpret_cast<const char*>(s->Data), n);
        left -= n;
    }
    return out;
}

void TMxBufferPointer::Init(const TMxBuffer* buffer) noexcept {
    buffer_ = buffer;
    segment_ = nullptr;
    position_ = 0;
    segment_valid_ = false;
}

bool TMxBufferPointer::EndOfBuffer() const {
    if (!buffer_) throw Exception("TMxBufferPointer.EndOfBuffer: Invalid Buffer");
    return position_ >= buffer_->Size();
}

void TMxBufferPointer::EnterSegment() noexcept {
    if (segment_valid_) return;
    // Position 0 starts at the first segment; any other position is the first byte of the next
    // segment, because Increment clears segment_valid_ only when it crosses a segment boundary.
    segment_ = position_ == 0 ? buffer_->First() : segment_->Next;
    segment_valid_ = true;
}

uint8_t TMxBufferPointer::GetByte() {
    if (!buffer_) throw Exception("TMxBufferPointer.GetByte: Invalid Buffer");
    if (position_ >= buffer_->Size()) throw Exception("TMxBufferPointer.GetByte: Read at End of Buffer");
    EnterSegment();
    return segment_->Data[position_ % kSegmentSize];
}

void TMxBufferPointer::Increment() {
    if (!buffer_) throw Exception("TMxBufferPointer.Increment: Invalid Buffer");
    // Stepping at the end does nothing, so the position never passes Size().
    if (position_ >= buffer_->Size()) return;
    EnterSegment();
    ++position_;
    if (position_ % kSegmentSize == 0) segment_valid_ = false;  // the next access moves on
}

}  // namespace tarvik::runtime
