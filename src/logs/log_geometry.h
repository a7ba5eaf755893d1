// Where a controller keeps one of its logs, from the answers of the custom pattern 4: [0x01] the
// entry size, [0x02] the ring's address and size, [0x03] the pointer to the next slot and the
// number of entries. Errors and messages share the commands; their values sit in different bytes
// of the answers (result bytes counted from 1 after the status).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvik::logs {

enum class TLogKind : uint8_t { Errors, Messages };

struct TLogGeometry {
    uint32_t entry_size = 0;
    uint32_t buffer_start = 0;
    uint32_t buffer_size = 0;  // bytes
    uint32_t count = 0;        // entries the controller holds
    uint32_t pointer = 0;      // byte offset of the slot the next entry takes
};

// Each takes its values from a pattern result; false when the result is too short for them.
bool TakeEntrySize(std::string_view result, TLogGeometry& g);
bool TakeBufferArea(TLogKind kind, std::string_view result, TLogGeometry& g);
bool TakePointerAndCount(TLogKind kind, std::string_view result, TLogGeometry& g);
bool TakeNewPointer(TLogKind kind, std::string_view result, uint32_t& pointer);

inline constexpr const char* kInvalidGeometry = "Invalid log geometry";
// Whether the ring can be divided into entries as the controller says: an entry size above 0, a
// ring of whole entries, the pointer inside it and no more entries than slots.
bool ValidGeometry(const TLogGeometry& g);

// How many of the `returned` entries (oldest first) to skip after a read during which the
// pointer moved from g.pointer to `new_pointer`: the ones the controller may have overwritten
// while the script read. Never more than `returned`. The geometry must be valid.
size_t SkippedEntries(const TLogGeometry& g, uint32_t new_pointer, size_t returned);

}  // namespace tarvik::logs
