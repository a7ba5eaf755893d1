// The simulated controller's oscilloscope: the set-up commands (0x85), queries (0x84) and
// control commands (0x86) of the oscilloscope protocol, sampling in simulated real time into
// ring buffers in RAM, triggers, and the events (0x87) it reports unasked.
//
// Times are the controller's clock in microseconds. Sample k of an armed recording is taken at
// t0 + k x divider x period (t0 the arm); samples are taken when the clock passes them
// (Advance), never ahead of it, so a command that changes a variable acts on the samples after
// it. The ring of a recording of N samples is positions 0 to N-1 of its channel's buffer; sample
// k goes to (start + k) mod N, where start is the position after the last sample written by the
// previous recording, so the oldest sample (BufferStart) moves on from one recording to the next.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/scope/scope_faults.h"
#include "sim/scope/scope_source.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

class Memory;

constexpr uint32_t kScopeBasePeriodNs = 250000;
constexpr uint16_t kScopeBufferSamples = 8192;                    // reported as the buffer size
constexpr uint32_t kScopeBufferBytes = kScopeBufferSamples * 4u;  // one channel's buffer in RAM
constexpr uint8_t kScopeChannels = 4;
constexpr uint8_t kScopeTriggers = 2;
constexpr uint8_t kScopeSetupCommand = 0x85, kScopeQuery = 0x84, kScopeControl = 0x86, kScopeEventCommand = 0x87;

// An event telegram and the clock time it is due; `beforeAnswer` when it goes out ahead of the
// answer to the request being handled (a fault).
struct ScopeEvent {
    Bytes telegram;
    int64_t dueUs = 0;
    bool beforeAnswer = false;
};

class ScopeEngine {
public:
    // The buffers take 4 x kScopeBufferBytes of RAM below the motor's mirror; `address_bytes` is the size of an
    // address in the answers to 84 60. `source` must outlive the engine.
    ScopeEngine(Memory& memory, uint8_t address_bytes, ScopeSource& source, ScopeFaults faults = {});

    static bool Handles(uint8_t command) noexcept {
        return command == kScopeSetupCommand || command == kScopeQuery || command == kScopeControl;
    }
    // The answer to a 0x84, 0x85 or 0x86 request at `now_us`; the samples due by then are taken
    // first.
    Bytes Answer(const Bytes& request, int64_t now_us);
    // Takes the samples due up to `now_us`; a recording whose last sample is due ends (event 2).
    void Advance(int64_t now_us);
    // The events since the last call, in order.
    std::vector<ScopeEvent> TakeEvents();
    // When Advance should next run to keep real time (not before `now_us` + 1 ms while waiting
    // for a trigger); nothing while no recording runs.
    std::optional<int64_t> NextWakeUs(int64_t now_us) const;
    // A new base period from now on, reported with event 3 (the period in bytes 3 to 6).
    void ChangeBasePeriod(uint32_t period_ns, int64_t now_us);
    void SetFaults(const ScopeFaults& faults) noexcept { faults_ = faults; }

    uint32_t BufferAddress(unsigned channel) const;

private:
    struct Channel {
        uint8_t size = 0;  // bytes per sample; 0 while the channel is off
        bool hasSource = false;
        ScopeVariable source;
    };
    struct Trigger {
        bool on = false;
        uint8_t event = 0;
        bool bitForm = false;  // a bit of a RAM word (the bit number in `bit`) or a UPID's truth
        uint8_t bit = 0;
        ScopeVariable variable;
        int64_t level = 0;
    };
    struct Settings {
        uint16_t divider = 1;
        int16_t offset = 0;  // < 0: pretrigger samples, > 0: delay in samples
        uint16_t samples = kScopeBufferSamples;
        uint8_t mode = 5;
        std::array<Channel, kScopeChannels> channels{};
        std::array<Trigger, kScopeTriggers> triggers{};
    };
    enum class Phase : uint8_t { Idle, Waiting, Recording };

    Bytes SetupCommand(const Bytes& request, int64_t now_us);
    Bytes SetupTrigger(const Bytes& request);
    Bytes Query(const Bytes& request);
    Bytes Control(const Bytes& request, int64_t now_us);
    // 0, or the status arming with the set-up answers (164, 165, or 0x09 for a set-up that
    // cannot run).
    uint8_t CheckSettings(const Settings& settings) const;
    void Arm(int64_t now_us);
    void StopSampling();
    int64_t SampleTimeUs(uint64_t k) const;
    void TakeSample(uint64_t k, int64_t time_us);
    int64_t TriggerValue(const Trigger& trigger, int64_t time_us);
    bool TriggerFiresAt(uint64_t k, int64_t time_us);
    void StoreSample(unsigned channel, uint32_t position, uint64_t raw);
    void Finish(int64_t time_us);
    void Emit(uint8_t code, int64_t due_us, Bytes extra = {});

    Memory& memory_;
    uint8_t address_bytes_;
    ScopeSource* source_;
    ScopeFaults faults_;
    uint32_t period_ns_ = kScopeBasePeriodNs;
    uint32_t buffers_base_ = 0;  // RAM address of channel 0's buffer
    uint32_t stride_bytes_ = kScopeBufferBytes;  // from one buffer to the next, whole words
    Settings setup_;  // as the set-up commands leave it
    // The armed recording: its set-up, clock and trigger state.
    Settings run_;
    Phase phase_ = Phase::Idle;
    int64_t t0_us_ = 0;
    uint32_t run_period_ns_ = kScopeBasePeriodNs;
    uint32_t ring_start_ = 0;    // position of sample 0 in the ring
    uint64_t next_sample_ = 0;
    uint64_t first_ = 0, last_ = 0;  // the recorded samples, once triggered
    std::array<int64_t, kScopeTriggers> previous_{};
    bool run_status_error_ = false;
    bool run_bad_address_ = false;
    // Where the next recording starts writing, and what the last one left.
    uint32_t ring_next_ = 0;
    bool complete_ = false;
    bool status_error_ = false;
    uint16_t buffer_start_ = 0, sample_count_ = 0;
    int16_t trigger_index_ = 0;
    // One mirror per channel buffer: a sample narrower than a memory word is written into the
    // word it shares with its neighbours.
    std::array<Bytes, kScopeChannels> mirror_;
    std::vector<ScopeEvent> events_;
};

}  // namespace tarvik::sim
