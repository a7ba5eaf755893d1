// One simulated controller on one byte stream: frames in, the model's answers out, with fault
// injection and an optional transcript. Works on any byte pipe; the program feeds it from a
// pseudo-terminal, tests feed it directly.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <random>

#include "sim/controller/controller.h"
#include "sim/wire/faults.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

class Session {
public:
    // Bytes to send, and the time (same scale as the feeding times) they are due.
    using Sink = std::function<void(const Bytes& bytes, int64_t due_us)>;

    struct Options {
        FaultPlan faults;
        int64_t turnaround_us = 0;       // from a complete request to its answer
        int64_t gap_us = 200000;         // a partial frame older than this is dropped
        std::ostream* transcript = nullptr;
        int64_t start_us = 0;            // transcript times count from here
    };

    Session(Controller& controller, Options options, Sink sink);

    void Feed(const uint8_t* data, size_t size, int64_t now_us);
    // Sends `telegram` (1 to 255 bytes) unasked, as a controller reports an event: framed,
    // written to the transcript, untouched by the faults and not counted as an answer.
    void Push(const Bytes& telegram, int64_t due_us);
    // Drops a stale partial frame and lets the oscilloscope catch up with `now_us` (its events go
    // out).
    void Tick(int64_t now_us);
    // When Tick should next run for the oscilloscope to keep time; nothing while it is idle.
    std::optional<int64_t> NextWakeUs() const;
    uint64_t Requests() const noexcept { return requests_; }

private:
    void OnTelegram(const Bytes& request, int64_t now_us);
    void AdvanceScope();
    void Send(const Bytes& telegram, int64_t due_us);
    Bytes Cut(Bytes answer) const;
    // The status an "upid" or "upidstatus" fault answers `request` with (0: none); counts the
    // limited "upidstatus" faults.
    uint8_t UpidStatus(const Bytes& request);
    // A successful read by UPID with a "pin" fault answers the pinned value in its size; with an
    // "upidsize" fault its data is cut or padded with zeros.
    Bytes Resize(const Bytes& request, Bytes answer) const;
    // Counts a request of `command` against a limited status fault, which ends at its limit.
    void CountStatusFault(uint8_t command);
    // Counts a request of `command`; true when a "mute" fault leaves it unanswered.
    bool Muted(uint8_t command);
    // Frames `telegram` onto the end of `write` and logs it.
    void Append(Bytes& write, const Bytes& telegram, int64_t due_us, bool corrupt_sum);
    void Log(int64_t now_us, const char* what, const Bytes& bytes);

    Controller& controller_;
    Options options_;
    Sink sink_;
    FrameReader reader_;
    std::mt19937 random_;
    uint64_t requests_ = 0;
    uint64_t answers_ = 0;
    std::map<uint8_t, unsigned> status_faults_given_;
    std::map<uint16_t, unsigned> upid_faults_given_;
    std::map<uint8_t, unsigned> requests_of_;  // requests per command, for "mute"
};

}  // namespace tarvik::sim
