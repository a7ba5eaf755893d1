// Task controls: what a task waits on. Semaphores and signals here; message queues in queue.h.
//
// Common rule of Wait: an available control satisfies the wait at once (WaitResult 0, the task
// stays ready); with the time-out -1 an unavailable control answers WaitResult 2; otherwise the
// task is suspended in the control's waiting ring, in arrival order.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "runtime/task.h"

namespace tarvik::runtime {

class TMxTaskControl {
public:
    TMxTaskControl() = default;
    // Resumes every waiter with WaitResult 3 and waits for time-outs already on their way.
    virtual ~TMxTaskControl();
    TMxTaskControl(const TMxTaskControl&) = delete;
    TMxTaskControl& operator=(const TMxTaskControl&) = delete;

    // Cancels one wait: resumes that task with WaitResult 4 if it waits here.
    virtual void Cancel(TMxTask& task);
    // Wakes everybody, as when the control goes away: every waiter resumes with WaitResult 3, head first.
    virtual void ReleaseAll();
    // Suspends the task on this control; each kind of control decides here when it is satisfied
    // (see the common rule above).
    virtual void Wait(TMxTask& task, int32_t timeout) = 0;

    // Resumes a waiting task; raises "Release Task Error" when it does not wait here.
    void Release(TMxTask& task, TWaitResult result);
    uint32_t Count() const;

protected:
    // The caller holds lock_ for all of these.
    void WaitOrEnqueue(TMxTask& task, int32_t timeout, bool available);
    void Enqueue(TMxTask& task, int32_t timeout);
    void DequeueAndResume(TMxTask& task, TWaitResult result);
    static void Satisfy(TMxTask& task, TWaitResult result);
    TMxTask* Head() const noexcept { return head_; }
    bool IsWaiting(const TMxTask& task) const noexcept { return task.ring_.load(std::memory_order_relaxed) == this; }

    // Re-entrant: Release holds it while DequeueAndResume takes it again.
    mutable std::recursive_mutex lock_;

private:
    friend class TMxTask;
    void TimedOut(TMxTask& task, uint64_t arming);

    TMxTask* head_ = nullptr;
    uint32_t count_ = 0;
    // Time-outs that hold a pointer to this control; the destructor waits for them.
    std::atomic<int> timeouts_in_flight_{0};
    std::condition_variable_any timeouts_done_;
};

class TMxSemaphore final : public TMxTaskControl {
public:
    ~TMxSemaphore() override { ReleaseAll(); }
    void Wait(TMxTask& task, int32_t timeout) override;
    // Hands the semaphore to the longest waiter; raises "Semaphore Release Error" for a non-owner.
    void Release(TMxTask& task);
    bool IsOwner(const TMxTask& task) const;
    TMxTask* Owner() const;

private:
    TMxTask* owner_ = nullptr;
};

// Manual-reset: a satisfied wait leaves it set.
class TMxSignal final : public TMxTaskControl {
public:
    ~TMxSignal() override { ReleaseAll(); }
    void Wait(TMxTask& task, int32_t timeout) override;
    void SetState(bool state);
    bool State() const;

private:
    bool state_ = false;
};

}  // namespace tarvik::runtime
