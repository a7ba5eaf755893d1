// Waiting rings of task controls, semaphores and signals.
#include "runtime/task_control.h"

#include "platform/exception.h"

namespace tarvik::runtime {

// timeouts_done_ is notified by TimedOut while it holds lock_. The condition_variable_any can wait
// on the recursive mutex.
TMxTaskControl::~TMxTaskControl() {
    ReleaseAll();
    // Every waiter is resumed, so no new time-out can pick this control; finish those under way.
    std::unique_lock lock(lock_);
    timeouts_done_.wait(lock, [&] { return timeouts_in_flight_.load(std::memory_order_acquire) == 0; });
}

// A task that was resumed meanwhile no longer points its ring_ here and is ignored.
void TMxTaskControl::Cancel(TMxTask& task) {
    std::lock_guard lock(lock_);
    if (IsWaiting(task)) DequeueAndResume(task, TWaitResult::Cancelled);
}

// Each DequeueAndResume unlinks the head, so the loop takes waiters in arrival order until the
// ring is empty.
void TMxTaskControl::ReleaseAll() {
    std::lock_guard lock(lock_);
    while (head_) DequeueAndResume(*head_, TWaitResult::Released);
}

void TMxTaskControl::Release(TMxTask& task, TWaitResult result) {
    std::lock_guard lock(lock_);
    if (!IsWaiting(task)) throw Exception("Release Task Error");
    DequeueAndResume(task, result);
}

uint32_t TMxTaskControl::Count() const {
    std::lock_guard lock(lock_);
    return count_;
}

// An available control and -1 both leave the task Running and only set its wait result. A time-out
// of 0 still enqueues the task and arms a 0 ms timer.
void TMxTaskControl::WaitOrEnqueue(TMxTask& task, int32_t timeout, bool available) {
    if (available) {
        Satisfy(task, TWaitResult::Satisfied);
    } else if (timeout == kDoNotWait) {
        Satisfy(task, TWaitResult::NotAvailable);
    } else {
        Enqueue(task, timeout);
    }
}

// The task's lock is taken inside the control's lock, following the lock order. The task is linked
// while that lock is still held, so a time-out cannot find it suspended but not yet in the ring.
void TMxTaskControl::Enqueue(TMxTask& task, int32_t timeout) {
    bool suspended;
    {
        std::lock_guard task_lock(task.lock_);
        suspended = task.SuspendLocked(this, timeout, TMxTask::TimerUse::Timeout);
        // A task already suspended elsewhere stays where it is.
        if (!suspended) return;
        TaskRing::LinkTail(head_, task, this);
        ++count_;
    }
    task.CallBack(task.OnSuspend);
}

// Unlinked before Resume, so the resumed task is no longer IsWaiting here.
void TMxTaskControl::DequeueAndResume(TMxTask& task, TWaitResult result) {
    TaskRing::Unlink(head_, task);
    --count_;
    task.Resume(this, result);
}

void TMxTaskControl::Satisfy(TMxTask& task, TWaitResult result) {
    std::lock_guard lock(task.lock_);
    task.wait_result_ = result;
}

// Done lowers the count on every exit, including a stale fire or an OnTimeout that raises.
void TMxTaskControl::TimedOut(TMxTask& task, uint64_t arming) {
    std::lock_guard lock(lock_);
    struct Done {
        TMxTaskControl& c;
        ~Done() {
            c.timeouts_in_flight_.fetch_sub(1, std::memory_order_acq_rel);
            c.timeouts_done_.notify_all();  // under lock_: the destructor cannot pass before
        }
    } done{*this};
    // Released, cancelled or waiting anew since the timer was armed: the fire is stale.
    if (!IsWaiting(task) || task.Arming() != arming) return;
    if (task.OnTimeout) task.OnTimeout(task);
    DequeueAndResume(task, TWaitResult::TimedOut);
}

// A free semaphore goes to the caller at once, and the wait is satisfied without suspension.
void TMxSemaphore::Wait(TMxTask& task, int32_t timeout) {
    std::lock_guard lock(lock_);
    bool available = owner_ == nullptr;
    if (available) owner_ = &task;
    WaitOrEnqueue(task, timeout, available);
}

// Ownership passes straight to the head waiter before it resumes, so no other Wait can take the
// semaphore in between; with no waiter, owner_ becomes nullptr.
void TMxSemaphore::Release(TMxTask& task) {
    std::lock_guard lock(lock_);
    if (owner_ != &task) throw Exception("Semaphore Release Error");
    owner_ = Head();
    if (owner_) DequeueAndResume(*owner_, TWaitResult::Satisfied);
}

bool TMxSemaphore::IsOwner(const TMxTask& task) const {
    std::lock_guard lock(lock_);
    return owner_ == &task;
}

TMxTask* TMxSemaphore::Owner() const {
    std::lock_guard lock(lock_);
    return owner_;
}

void TMxSignal::Wait(TMxTask& task, int32_t timeout) {
    std::lock_guard lock(lock_);
    WaitOrEnqueue(task, timeout, state_);
}

// Setting it resumes every waiter as Satisfied and it stays set; clearing it resumes nobody.
void TMxSignal::SetState(bool state) {
    std::lock_guard lock(lock_);
    state_ = state;
    if (state)
        while (Head()) DequeueAndResume(*Head(), TWaitResult::Satisfied);
}

bool TMxSignal::State() const {
    std::lock_guard lock(lock_);
    return state_;
}

}  // namespace tarvik::runtime
