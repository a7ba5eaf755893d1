// The motor's variables as the simulated controller offers them: read and written by UPID in RAM
// mode (88 01 lo hi, 89 01 lo hi value), each with its exact size, and mirrored in RAM at fixed
// addresses, where the memory commands (0x10, 0x11, 0x13, 0x30, 0x31) read and write them; a
// write there acts as the same write by UPID would.
//
// The oscilloscope samples through Raw (by UPID) and RawAt (by RAM address): both evaluate the
// model at any simulator time, so samples between two telegrams come out as they would have been.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sim/controller/memory.h"
#include "sim/motor/motion_interface.h"
#include "sim/motor/motor_model.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

struct MotorVariable {
    uint16_t upid;
    uint8_t size;             // bytes on the wire and in the mirror
    uint32_t mirror_offset;   // bytes from the mirror's start (a multiple of 4)
    bool writable;
};

// Where the mirror starts: this many bytes below the end of RAM (the RAM below it is free).
constexpr uint32_t kMotorMirrorFromRamEnd = 4096;
constexpr size_t kMotorNameSize = 16;

class MotorVariables {
public:
    // `memory` outlives this object; its geometry places the mirror.
    MotorVariables(Memory& memory, MotorSettings settings = {}, MotionHost host = {});

    static const std::vector<MotorVariable>& Table();
    static const MotorVariable* Find(uint16_t upid) noexcept;
    // The RAM address of a variable's first byte; none for an unknown UPID or a geometry whose
    // data size does not divide 4 (3-byte words: no mirror).
    std::optional<uint32_t> Address(uint16_t upid) const;

    // The raw bytes of `upid` (little-endian, the variable's size) at simulator time `at_us`;
    // false for a UPID that is no motor variable.
    bool Raw(uint16_t upid, int64_t at_us, Bytes& out);
    // `count` bytes of memory at `address` as they are at `at_us`: mirror bytes from the model,
    // all others from the memory. Answers 0 or the status a block read answers (kBadAddress).
    uint8_t RawAt(uint32_t address, size_t count, int64_t at_us, Bytes& out);

    // 0x88 or 0x89 with a motor variable's UPID (any mode).
    static bool Handles(const Bytes& request) noexcept;
    // The answer to such a request at `now_us`: RAM mode only (ROM and both answer 0x06, as the
    // variables are no parameters), exact sizes (0x04),
    // read-only variables refuse writes (0x07), values outside the limits answer 0x09.
    Bytes Answer(const Bytes& request, int64_t now_us);

    // 6080 (hours) at the simulator's start; 6081 runs with the clock and carries into 6080.
    void SetOperatingHours(uint32_t hours) noexcept { operating_hours_ = hours; }
    // The control word, state machine and motion command interface.
    MotionInterface& Motion() noexcept { return motion_; }

    // The mirror takes the values at `now_us` (before a telegram is answered).
    void Refresh(int64_t now_us);
    // Writable variables whose mirror bytes a telegram changed take the new value (after it is
    // answered); read-only ones get their value back at the next refresh.
    void TakeWrites(int64_t now_us);

private:
    // A write of `value` (exactly the variable's size); 0 or the status to answer.
    uint8_t Write(const MotorVariable& v, const Bytes& value, int64_t now_us, bool clamp);
    std::optional<uint32_t> MirrorStart() const;

    Memory& memory_;
    // The raw bytes of one variable at `at_us`.
    void Encode(const MotorVariable& v, const MotorState& s, int64_t at_us, Bytes& out);

    MotorModel model_;
    MotionInterface motion_;
    uint8_t mode_ = 1;
    std::string name_ = "Motor1";
    uint32_t operating_hours_ = 0;
    Bytes mirror_;  // what Refresh last wrote
};

}  // namespace tarvik::sim
