/*
 * Decodes where a controller keeps one log from the custom pattern's answers, checks the result,
 * and works out how many of a read's entries may be stale. Each Take function reads little-endian
 * byte ranges through Bytes, at different offsets for the errors kind than for messages, and
 * writes the geometry only when every range fits in the answer. SkippedEntries divides by the
 * entry size, so it relies on ValidGeometry having passed first.
 */
#include "logs/log_geometry.h"

#include <algorithm>

namespace tarvik::logs {

namespace {

// Little-endian bytes `first` to `last` of the result, counted from 1.
bool Bytes(std::string_view result, size_t first, size_t last, uint32_t& value) {
    if (result.size() < last) return false;
    value = 0;
    // Walking from `last` down puts the earlier bytes lower: result bytes 1..3 of 0x10 0x20 0x30
    // give 0x302010.
    for (size_t i = last; i >= first; --i) value = value << 8 | static_cast<uint8_t>(result[i - 1]);
    return true;
}

}  // namespace

bool TakeEntrySize(std::string_view result, TLogGeometry& g) { return Bytes(result, 2, 2, g.entry_size); }

bool TakeBufferArea(TLogKind kind, std::string_view result, TLogGeometry& g) {
    uint32_t start = 0, size = 0;
    const bool errors = kind == TLogKind::Errors;
    // For errors the start takes three bytes (6..8) and the size two (9..10); for messages they
    // are 1..3 and 4..5. Both reads must succeed before `g` is written, so a short answer leaves
    // the geometry unchanged.
    if (!Bytes(result, errors ? 6 : 1, errors ? 8 : 3, start) || !Bytes(result, errors ? 9 : 4, errors ? 10 : 5, size))
        return false;
    g.buffer_start = start;
    g.buffer_size = size;
    return true;
}

bool TakePointerAndCount(TLogKind kind, std::string_view result, TLogGeometry& g) {
    uint32_t pointer = 0, count = 0;
    const bool errors = kind == TLogKind::Errors;
    if (!Bytes(result, errors ? 5 : 1, errors ? 6 : 2, pointer) || !Bytes(result, errors ? 7 : 3, errors ? 8 : 4, count))
        return false;
    g.pointer = pointer;
    g.count = count;
    return true;
}

bool TakeNewPointer(TLogKind kind, std::string_view result, uint32_t& pointer) {
    const bool errors = kind == TLogKind::Errors;
    return Bytes(result, errors ? 5 : 1, errors ? 6 : 2, pointer);
}

bool ValidGeometry(const TLogGeometry& g) {
    // The max with 1 lets pointer 0 pass for an empty ring. With entry 16 and buffer 64 there are
    // 4 slots: pointer 48 with count 4 passes, and count 5 fails.
    return g.entry_size > 0 && g.buffer_size % g.entry_size == 0 && g.pointer < std::max<uint32_t>(g.buffer_size, 1) &&
           g.count <= g.buffer_size / g.entry_size;
}

size_t SkippedEntries(const TLogGeometry& g, uint32_t new_pointer, size_t returned) {
    // An unchanged pointer means nothing was written during the read, so nothing is skipped.
    if (new_pointer == g.pointer) return 0;
    const int64_t d = static_cast<int64_t>(new_pointer) - g.pointer;
    // A backward move means the pointer wrapped. With buffer 64, a move from 48 to 16 gives d =
    // -32 and moved = 32.
    const int64_t moved = d > 0 ? d : d + g.buffer_size;
    const int64_t slots = g.buffer_size / g.entry_size;
    // New writes beyond the free slots overwrote held entries. With entry 16, 4 slots, count 3 and
    // moved 32, this gives 2 + 3 - 4 = 1 entry to skip.
    const int64_t s = moved / g.entry_size + g.count - slots;
    return static_cast<size_t>(std::clamp<int64_t>(s, 0, static_cast<int64_t>(returned)));
}

}  // namespace tarvik::logs
