// The one injectable clock: 64-bit monotonic milliseconds, and the wall-clock time of day.
//
// Production code asks Clock::Current(); tests install a FakeClock and move time by hand, so
// nothing that depends on timing needs to sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

namespace tarvik::platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since an arbitrary start; never goes backwards.
    virtual uint64_t NowMs() = 0;
    // The local date and time of day.
    virtual std::tm LocalTime() = 0;
    // Milliseconds part of the current second, for formats that show them.
    virtual int Millisecond() = 0;

    static Clock& Current() noexcept;
    // Installs a clock (nullptr: the system clock). The caller keeps it alive while installed.
    static void Install(Clock* clock) noexcept;
};

class SystemClock final : public Clock {
public:
    uint64_t NowMs() override;
    std::tm LocalTime() override;
    int Millisecond() override;
};

// A clock for tests: time moves only when told, or by a step on every reading.
class FakeClock final : public Clock {
public:
    uint64_t NowMs() override { return now_ms_.fetch_add(step_ms_) ; }
    std::tm LocalTime() override { return local_; }
    int Millisecond() override { return millisecond_; }
    void Advance(uint64_t ms) { now_ms_ += ms; }
    void SetStepPerReading(uint64_t ms) { step_ms_ = ms; }
    void SetLocalTime(const std::tm& t, int millisecond = 0) {
        local_ = t;
        millisecond_ = millisecond;
    }

private:
    std::atomic<uint64_t> now_ms_{1000};
    std::atomic<uint64_t> step_ms_{0};
    std::tm local_{};
    int millisecond_ = 0;
};

}  // namespace tarvik::platform
