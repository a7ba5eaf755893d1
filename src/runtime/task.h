// Cooperative tasks: one step per scheduler turn, waits on task controls with time-outs.
//
// Locks, always taken in this order: task control, task, scheduler, timer queue. A task's state,
// control, wait result and timer arming are guarded by the task's lock; its ring links by the
// lock of the ring it is in (a control's waiting ring or its scheduler's ready ring).
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

#include "runtime/timer.h"

namespace tarvik::runtime {

class TMxScheduler;
class TMxTaskControl;
class TMxTask;

enum class TTaskState : uint8_t { Created = 0, Running = 1, Suspended = 2, Terminated = 3 };

// Why the last wait ended.
enum class TWaitResult : uint8_t { Satisfied = 0, TimedOut = 1, NotAvailable = 2, Released = 3, Cancelled = 4 };

inline constexpr int32_t kNoTimeout = 2147483647;
inline constexpr int32_t kDoNotWait = -1;
inline constexpr int kPriorityCount = 5;

// The timer a task owns; its fires go to the task with their arming number.
class TMxTaskTimer final : public TMxTimer {
public:
    explicit TMxTaskTimer(TMxTask& task) : task_(task) {}
    void Fire(uint64_t arming) override;

private:
    TMxTask& task_;
};

class TMxTask {
public:
    using Callback = std::function<void(TMxTask&)>;

    // Runs on the main scheduler; raises "Main Scheduler not created!" when there is none.
    TMxTask();
    explicit TMxTask(TMxScheduler& scheduler);
    // Stops the task; afterwards no timer fire reaches it.
    virtual ~TMxTask();
    TMxTask(const TMxTask&) = delete;
    TMxTask& operator=(const TMxTask&) = delete;

    void Start();
    void Terminate();
    // Ends the task from any state: a waiting task is cancelled (WaitResult 4) first.
    void Stop();
    void Sleep(uint32_t ms);
    void Suspend(TMxTaskControl* control, int32_t timeout);
    void Resume(TMxTaskControl* control, TWaitResult result);
    void SetPriority(int priority);
    void WaitFor(TMxTaskControl& control, int32_t timeout);

    TTaskState State() const;
    TWaitResult WaitResult() const;
    TMxTaskControl* Control() const;
    int Priority() const;
    bool Executing() const noexcept { return executing_; }
    TMxScheduler& Scheduler() const noexcept { return scheduler_; }

    Callback OnExecute;
    Callback OnSuspend;  // on every transition into Suspended
    Callback OnResume;   // on every transition out of Suspended
    Callback OnTimeout;  // before a time-out resumes the task

    // The task's work, one step per call; calls OnExecute if assigned.
    virtual void Execute();

private:
    friend class TMxScheduler;
    friend class TMxTaskControl;
    friend class TMxTaskTimer;
    friend struct TaskRing;
    enum class TimerUse : uint8_t { None, Sleep, Timeout };

    // Each returns whether a transition happened, so the callback runs after the lock is left.
    bool SuspendLocked(TMxTaskControl* control, int32_t timeout, TimerUse use);
    void ResumeLocked(TMxTaskControl* control, TWaitResult result);
    void TimerFired(uint64_t arming);
    uint64_t Arming() const;
    void CallBack(const Callback& cb);

    TMxScheduler& scheduler_;
    mutable std::mutex lock_;
    TTaskState state_ = TTaskState::Created;
    TWaitResult wait_result_ = TWaitResult::Satisfied;
    uint8_t priority_ = 2;
    TMxTaskControl* control_ = nullptr;
    TimerUse timer_use_ = TimerUse::None;
    uint64_t arming_ = 0;  // the fire this task expects; 0: none
    bool executing_ = false;  // scheduler thread only
    // Ring links, guarded by the owner of the ring.
    TMxTask* prev_ = nullptr;
    TMxTask* next_ = nullptr;
    // The control or scheduler whose ring holds the task. Each owner sets and clears it under its
    // own lock, and asks only whether it is itself; another owner reads it meanwhile (a time-out
    // on the timer thread while the scheduler unlinks the task), hence atomic, relaxed.
    std::atomic<const void*> ring_{nullptr};
    uint8_t ring_priority_ = 0;   // the ready ring it was linked into
    TMxTaskTimer timer_;
};

// The circular doubly linked rings of tasks; the caller holds the ring owner's lock.
struct TaskRing {
    static void LinkTail(TMxTask*& head, TMxTask& t, const void* owner);
    static void Unlink(TMxTask*& head, TMxTask& t);
};

}  // namespace tarvik::runtime
