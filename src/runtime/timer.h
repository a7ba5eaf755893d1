// Timers and the process-wide timer thread "MxTimerQueue" that fires them.
//
// Times are 64-bit milliseconds of platform::Clock. Every arming of a timer gets a new arming
// number, which the fire carries: a receiver compares it with the arming it expects and so
// ignores a fire that was already on its way when the timer was stopped or re-armed.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

#include "runtime/our_thread.h"

namespace tarvik::runtime {

class TMxTimerQueue;

class TMxTimer {
public:
    TMxTimer() = default;
    // Stops the timer and waits for a fire of it that is in progress on the timer thread.
    virtual ~TMxTimer();
    TMxTimer(const TMxTimer&) = delete;
    TMxTimer& operator=(const TMxTimer&) = delete;

    // Re-arms: removes it if active, stores interval and periodic, inserts it when start.
    // Returns the arming number its next fire carries. Raises when no timer queue exists.
    uint64_t SetTimer(uint64_t interval_ms, bool periodic, bool start);
    void Stop();
    // Stops it and, unless called from a fire, waits until no fire of it runs.
    void StopAndWait();
    // Milliseconds until due, 0 when due or not active.
    uint64_t Remaining() const;
    bool Active() const;

    // Called on the timer thread; set before arming, not changed while active.
    std::function<void()> OnTimer;
    // Delivers the fire; subclasses react here instead of through OnTimer, which this calls if assigned. `arming` is the number SetTimer returned.
    virtual void Fire(uint64_t arming);

private:
    friend class TMxTimerQueue;
    // Guarded by the queue's lock.
    TMxTimer* prev_ = nullptr;
    TMxTimer* next_ = nullptr;
    bool active_ = false;
    bool periodic_ = false;
    uint64_t due_ = 0;
    uint64_t interval_ = 0;
    uint64_t arming_ = 0;
};

// The one timer thread of the process. Timers run their Fire on it, outside the queue's lock.
class TMxTimerQueue final : public TOurThread {
public:
    // Creates and starts the thread; raises when one exists already.
    TMxTimerQueue();
    ~TMxTimerQueue() override;

    static TMxTimerQueue* Current() noexcept;

    // Wakes the thread so that it reads the clock again, and returns once it has fired every
    // timer due by then. Tests call it after moving a FakeClock.
    void Settle();

private:
    friend class TMxTimer;
    uint64_t Insert(TMxTimer& t, uint64_t interval, bool periodic, bool start);
    void Remove(TMxTimer& t);
    void RemoveAndWait(TMxTimer& t);
    uint64_t Remaining(const TMxTimer& t) const;
    bool IsActive(const TMxTimer& t) const;
    void Link(TMxTimer& t, uint64_t now);  // under lock_
    void Unlink(TMxTimer& t);              // under lock_

    void Execute() override;
    void Wake() noexcept override;

    mutable std::mutex lock_;
    std::condition_variable wake_;      // the thread waits here for the head or a poke
    std::condition_variable settled_;   // Settle and RemoveAndWait wait here
    TMxTimer* head_ = nullptr;
    TMxTimer* firing_ = nullptr;
    uint64_t next_arming_ = 0;
    uint64_t head_changes_ = 0; // a new head may be due sooner than the thread waits for
    // While the thread waits: the clock time it wakes at by itself (kNever without a head);
    // otherwise 0, as it reads the head again before it waits. A timer due no earlier needs no
    // wake-up: re-arming a time-out on each request costs the thread nothing.
    static constexpr uint64_t kNever = UINT64_MAX;
    uint64_t wakes_at_ = 0;
    uint64_t pokes_ = 0;        // Settle requests
    uint64_t pokes_done_ = 0;   // requests answered by a full pass
};

}  // namespace tarvik::runtime
