// Task states and transitions; time-outs and sleeps through the task's own timer.
#include "runtime/task.h"

#include <algorithm>
#include <exception>

#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "runtime/scheduler.h"
#include "runtime/task_control.h"

namespace tarvik::runtime {
namespace {

// Lets the default constructor bind a task to the main scheduler, and raises when the application
// context holds none.
TMxScheduler& MainOrRaise() {
    TMxScheduler* s = TMxScheduler::Main();
    if (!s) throw Exception("Main Scheduler not created!");
    return *s;
}

// Gives readable text for the suspend error; the final return covers a value outside the four
// enumerators.
const char* StateText(TTaskState s) {
    switch (s) {
        case TTaskState::Created: return "Created";
        case TTaskState::Running: return "Running";
        case TTaskState::Suspended: return "Suspended";
        case TTaskState::Terminated: return "Terminated";
    }
    return "";
}

}  // namespace

// Passes on the arming number so TimerFired can tell a current fire from a stale one.
void TMxTaskTimer::Fire(uint64_t arming) { task_.TimerFired(arming); }

TMxTask::TMxTask() : TMxTask(MainOrRaise()) {}

TMxTask::TMxTask(TMxScheduler& scheduler) : scheduler_(scheduler), timer_(*this) {}

// A destructor must not throw, so a failure in Stop is reported and dropped.
TMxTask::~TMxTask() {
    try {
        Stop();
    } catch (const std::exception& e) {
        platform::ReportInternalError(e.what());
    }
    // Not before this: a fire already on its way still reaches a live task and is ignored.
    timer_.StopAndWait();
}

// A terminated task may start again; starting while Running or Suspended raises. Insert runs under
// the task's lock, which keeps the order task before scheduler.
void TMxTask::Start() {
    std::lock_guard lock(lock_);
    if (state_ != TTaskState::Created && state_ != TTaskState::Terminated) throw Exception("Can not start task");
    state_ = TTaskState::Running;
    scheduler_.Insert(*this);
}

void TMxTask::Terminate() {
    std::lock_guard lock(lock_);
    if (state_ != TTaskState::Running) throw Exception("Task Terminate Error");
    state_ = TTaskState::Terminated;
    scheduler_.Remove(*this);
}

// The outcome depends on the state. Created or Terminated tasks are left alone. A Running task is
// simply unlinked. A sleeping task is resumed as cancelled. A waiting task needs its control,
// whose lock comes before the task's, so the task's lock is left before Cancel.
void TMxTask::Stop() {
    TMxTaskControl* control = nullptr;
    {
        std::unique_lock lock(lock_);
        switch (state_) {
            case TTaskState::Created:
            case TTaskState::Terminated:
                return;
            case TTaskState::Running:
                state_ = TTaskState::Terminated;
                scheduler_.Remove(*this);
                return;
            case TTaskState::Suspended:
                control = control_;
                if (!control) {
                    // Sleeping: the sleep ends as cancelled, then the task ends.
                    ResumeLocked(nullptr, TWaitResult::Cancelled);
                    state_ = TTaskState::Terminated;
                    scheduler_.Remove(*this);
                    lock.unlock();
                    CallBack(OnResume);
                    return;
                }
                break;
        }
    }
    // Cancel ignores a task that another thread resumed meanwhile; either way it is Running now.
    control->Cancel(*this);
    std::lock_guard lock(lock_);
    if (state_ == TTaskState::Running) {
        state_ = TTaskState::Terminated;
        scheduler_.Remove(*this);
    }
}

// Sleep always arms the timer, even for 0 ms. ms is clamped to kNoTimeout - 1 so it is never read
// as "no time-out": 4000000000 becomes 2147483646.
void TMxTask::Sleep(uint32_t ms) {
    {
        std::lock_guard lock(lock_);
        if (state_ != TTaskState::Running) throw Exception("Task Sleep Error");
        SuspendLocked(nullptr, static_cast<int32_t>(std::min<uint32_t>(ms, kNoTimeout - 1)), TimerUse::Sleep);
    }
    CallBack(OnSuspend);
}

// OnSuspend runs only when a transition happened; a task already suspended is left as it is,
// without an error.
void TMxTask::Suspend(TMxTaskControl* control, int32_t timeout) {
    bool suspended;
    {
        std::lock_guard lock(lock_);
        suspended = SuspendLocked(control, timeout, TimerUse::Timeout);
    }
    if (suspended) CallBack(OnSuspend);
}

// A negative time-out arms a 0 ms timer, so -1 reaching here times out at once. The number
// SetTimer returns is kept so that only its own fire is acted on.
bool TMxTask::SuspendLocked(TMxTaskControl* control, int32_t timeout, TimerUse use) {
    if (state_ == TTaskState::Suspended) return false;
    if (state_ != TTaskState::Running)
        throw Exception(std::string("Task Suspend Error. ") + "State = " + StateText(state_));
    state_ = TTaskState::Suspended;
    control_ = control;
    scheduler_.Remove(*this);
    timer_use_ = TimerUse::None;
    arming_ = 0;
    if (use == TimerUse::Sleep || timeout != kNoTimeout) {
        timer_use_ = use;
        arming_ = timer_.SetTimer(static_cast<uint64_t>(timeout < 0 ? 0 : timeout), false, true);
    }
    return true;
}

void TMxTask::Resume(TMxTaskControl* control, TWaitResult result) {
    {
        std::lock_guard lock(lock_);
        ResumeLocked(control, result);
    }
    CallBack(OnResume);
}

// Only the control the task waits on may resume it. Stopping the timer and clearing arming_ makes
// any fire already queued fail the check in TimerFired.
void TMxTask::ResumeLocked(TMxTaskControl* control, TWaitResult result) {
    if (state_ != TTaskState::Suspended || control != control_) throw Exception("Task Resume Error");
    state_ = TTaskState::Running;
    control_ = nullptr;
    wait_result_ = result;
    if (timer_use_ != TimerUse::None) timer_.Stop();
    timer_use_ = TimerUse::None;
    arming_ = 0;  // a fire still on its way is now stale
    scheduler_.Insert(*this);
}

// A sleep ends as Satisfied right here. A time-out is handed to the control, which re-checks
// whether the task still waits on it.
void TMxTask::TimerFired(uint64_t arming) {
    TMxTaskControl* control = nullptr;
    {
        std::unique_lock lock(lock_);
        // Resumed, stopped or waiting again since this arming: not ours any more.
        if (state_ != TTaskState::Suspended || arming == 0 || arming != arming_) return;
        if (timer_use_ == TimerUse::Sleep) {
            ResumeLocked(nullptr, TWaitResult::Satisfied);
            lock.unlock();
            CallBack(OnResume);
            return;
        }
        if (!control_) {
            arming_ = 0;
            throw Exception("Task Timeout Error");
        }
        control = control_;
        // Counted under the task's lock: a control that resumes the task later sees the count.
        control->timeouts_in_flight_.fetch_add(1, std::memory_order_acq_rel);
    }
    // Called after the task's lock is left, because the control's lock must be taken first; the
    // count taken above keeps the control's destructor waiting until this returns.
    control->TimedOut(*this, arming);
}

// Read under the task's lock; TimedOut compares it with the arming number of the fire.
uint64_t TMxTask::Arming() const {
    std::lock_guard lock(lock_);
    return arming_;
}

// Only 0 to 4 are accepted. The new priority takes effect at the next Insert, which copies it into
// ring_priority_.
void TMxTask::SetPriority(int priority) {
    std::lock_guard lock(lock_);
    if (state_ == TTaskState::Running) throw Exception("Task Set Priority Error");
    if (priority < 0 || priority >= kPriorityCount) throw Exception("Invalid Priority Value");
    priority_ = static_cast<uint8_t>(priority);
}

void TMxTask::WaitFor(TMxTaskControl& control, int32_t timeout) { control.Wait(*this, timeout); }

TTaskState TMxTask::State() const {
    std::lock_guard lock(lock_);
    return state_;
}

TWaitResult TMxTask::WaitResult() const {
    std::lock_guard lock(lock_);
    return wait_result_;
}

TMxTaskControl* TMxTask::Control() const {
    std::lock_guard lock(lock_);
    return control_;
}

int TMxTask::Priority() const {
    std::lock_guard lock(lock_);
    return priority_;
}

void TMxTask::Execute() {
    if (OnExecute) OnExecute(*this);
}

// Callers run this only after leaving the task's lock.
void TMxTask::CallBack(const Callback& cb) {
    if (cb) cb(*this);
}

// The head's prev_ is the tail. A lone task links to itself. Adding B to a ring holding only A
// gives A.next = B, A.prev = B, B.next = A, B.prev = A.
void TaskRing::LinkTail(TMxTask*& head, TMxTask& t, const void* owner) {
    t.ring_.store(owner, std::memory_order_relaxed);
    if (!head) {
        head = &t;
        t.prev_ = t.next_ = &t;
        return;
    }
    TMxTask* tail = head->prev_;
    t.prev_ = tail;
    t.next_ = head;
    tail->next_ = &t;
    head->prev_ = &t;
}

// A task whose next_ is itself is the last one, so the ring becomes empty; removing the head moves
// the head on to the next task. Clearing ring_ is what IsWaiting and Insert test.
void TaskRing::Unlink(TMxTask*& head, TMxTask& t) {
    if (t.next_ == &t) {
        head = nullptr;
    } else {
        t.prev_->next_ = t.next_;
        t.next_->prev_ = t.prev_;
        if (head == &t) head = t.next_;
    }
    t.prev_ = t.next_ = nullptr;
    t.ring_.store(nullptr, std::memory_order_relaxed);
}

}  // namespace tarvik::runtime
