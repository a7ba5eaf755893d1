// The controller's two logs, messages and errors: rings of 64 entries of 16 bytes in RAM right
// below the oscilloscope buffers, described by the custom command 0x04:
//   04 01  answers 01 10 (the entry size)
//   04 02  answers the message ring's address (3 bytes) and size (2), then the error ring's
//   04 03  answers the message ring's pointer (2) and count (2), then the error ring's
// An entry is eight little-endian 16-bit words: source ID, code, time low, time mid-low, time
// mid-high, time high (hours in the high two, milliseconds of the hour in the low two), and two
// extended values. The pointer is the byte offset of the slot the next entry takes.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sim/controller/memory.h"
#include "sim/logs/operating_time.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

constexpr uint8_t kLogCommand = 0x04;
constexpr uint32_t kLogSlots = 64;
constexpr uint32_t kLogEntryBytes = 16;
constexpr uint32_t kLogRingBytes = kLogSlots * kLogEntryBytes;

enum class LogRing : uint8_t { Messages = 0, Errors = 1 };

struct LogEntry {
    uint16_t id = 0;
    uint16_t code = 0;
    OperatingTime time;
    std::array<uint16_t, 2> ext{};
};

class LogRings {
public:
    // The rings end at `below`, a RAM address on a word boundary; `memory` outlives this object.
    LogRings(Memory& memory, uint32_t below);

    static bool Handles(uint8_t command) noexcept { return command == kLogCommand; }
    Bytes Answer(const Bytes& request);

    // Writes the entry into the slot at the ring's pointer; the oldest goes when the ring is full.
    void Log(LogRing ring, const LogEntry& entry);
    uint32_t Address(LogRing ring) const noexcept { return rings_[Index(ring)].address; }
    uint16_t Pointer(LogRing ring) const noexcept { return rings_[Index(ring)].pointer; }
    uint16_t Count(LogRing ring) const noexcept { return rings_[Index(ring)].count; }

    // The "lograce=N" fault: once, the first block read inside a ring after a 04 03 first logs N
    // entries there (as if they happened while the host read), timed from `now`.
    void SetRace(uint32_t entries) noexcept { race_entries_ = entries; }
    // The "logfail=N" fault: the Nth 04 03 (from 1) answers status 05 instead.
    void SetFailingPointerRead(uint32_t n) noexcept { failing_pointer_read_ = n; }
    void BeforeBlockRead(uint32_t address, OperatingTime now);

private:
    struct Ring {
        uint32_t address = 0;
        uint16_t pointer = 0;
        uint16_t count = 0;
    };
    static size_t Index(LogRing ring) noexcept { return static_cast<size_t>(ring); }
    bool Inside(const Ring& ring, uint32_t address) const noexcept;

    Memory& memory_;
    std::array<Ring, 2> rings_;
    uint32_t race_entries_ = 0;
    uint32_t failing_pointer_read_ = 0;
    uint32_t pointer_reads_ = 0;
    bool race_armed_ = false;
};

}  // namespace tarvik::sim
