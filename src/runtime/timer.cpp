// The timer list, ordered by due time, and the timer thread's loop.
#include "runtime/timer.h"

#include <atomic>
#include <chrono>
#include <exception>

#include "platform/clock.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"

namespace tarvik::runtime {
namespace {
// Set by the queue's constructor and cleared by its destructor. Every TMxTimer call reads it
// without a lock.
std::atomic<TMxTimerQueue*> g_queue{nullptr};

TMxTimerQueue& QueueOrRaise() {
    TMxTimerQueue* q = g_queue.load(std::memory_order_acquire);
    if (!q) throw Exception("MxTimerQueue not created!");
    return *q;
}
}  // namespace

TMxTimer::~TMxTimer() { StopAndWait(); }

void TMxTimer::StopAndWait() {
    // With no queue there is nothing to unlink or wait for, so the call does nothing.
    if (TMxTimerQueue* q = g_queue.load(std::memory_order_acquire)) q->RemoveAndWait(*this);
}

uint64_t TMxTimer::SetTimer(uint64_t interval_ms, bool periodic, bool start) {
    return QueueOrRaise().Insert(*this, interval_ms, periodic, start);
}

void TMxTimer::Stop() {
    if (TMxTimerQueue* q = g_queue.load(std::memory_order_acquire)) q->Remove(*this);
}

uint64_t TMxTimer::Remaining() const {
    TMxTimerQueue* q = g_queue.load(std::memory_order_acquire);
    return q ? q->Remaining(*this) : 0;
}

bool TMxTimer::Active() const {
    TMxTimerQueue* q = g_queue.load(std::memory_order_acquire);
    return q && q->IsActive(*this);
}

void TMxTimer::Fire(uint64_t) {
    if (OnTimer) OnTimer();
}

TMxTimerQueue::TMxTimerQueue() : TOurThread("MxTimerQueue") {
    TMxTimerQueue* expected = nullptr;
    // Only the first constructor claims the slot. A second one raises before its thread starts.
    if (!g_queue.compare_exchange_strong(expected, this)) throw Exception("MxTimerQueue: queue already exists");
    Start();
}

TMxTimerQueue::~TMxTimerQueue() {
    Finish();
    std::lock_guard lock(lock_);
    while (head_) Unlink(*head_);
    g_queue.store(nullptr, std::memory_order_release);
}

TMxTimerQueue* TMxTimerQueue::Current() noexcept { return g_queue.load(std::memory_order_acquire); }

uint64_t TMxTimerQueue::Insert(TMxTimer& t, uint64_t interval, bool periodic, bool start) {
    std::lock_guard lock(lock_);
    if (t.active_) Unlink(t);
    t.interval_ = interval;
    t.periodic_ = periodic;
    // Every call takes a new number, even with start false, so a fire already under way carries
    // the old one.
    t.arming_ = ++next_arming_;
    // For example, now 1000 and an interval of 250 give a due time of 1250.
    if (start) Link(t, platform::Clock::Current().NowMs());
    return t.arming_;
}

void TMxTimerQueue::Remove(TMxTimer& t) {
    std::lock_guard lock(lock_);
    if (t.active_) Unlink(t);
}

void TMxTimerQueue::RemoveAndWait(TMxTimer& t) {
    std::unique_lock lock(lock_);
    if (t.active_) Unlink(t);
    if (IsCurrentThread()) return;  // a fire that frees its own timer
    // Unlinking stops further fires. The wait covers a fire that had already left the lock, and it
    // ends when Execute clears firing_.
    settled_.wait(lock, [&] { return firing_ != &t; });
}

uint64_t TMxTimerQueue::Remaining(const TMxTimer& t) const {
    std::lock_guard lock(lock_);
    if (!t.active_) return 0;
    uint64_t now = platform::Clock::Current().NowMs();
    // For example, due 1250 at now 1100 gives 150.
    return now >= t.due_ ? 0 : t.due_ - now;
}

bool TMxTimerQueue::IsActive(const TMxTimer& t) const {
    std::lock_guard lock(lock_);
    return t.active_;
}

void TMxTimerQueue::Settle() {
    std::unique_lock lock(lock_);
    // Each call takes a ticket. It returns once a pass that started after the poke found nothing
    // due, or once the thread ends. For example, pokes_ 3 makes ticket 4, and the call returns
    // when pokes_done_ reaches 4.
    uint64_t ticket = ++pokes_;
    wake_.notify_all();
    settled_.wait(lock, [&] { return pokes_done_ >= ticket || Terminated(); });
}

void TMxTimerQueue::Link(TMxTimer& t, uint64_t now) {
    t.due_ = now + t.interval_;
    t.active_ = true;
    // Equal due times keep insertion order: walk past every timer due no later.
    TMxTimer* before = nullptr;
    TMxTimer* after = head_;
    // With due times 1250 and 1300 linked, a new timer due at 1250 goes between them.
    while (after && after->due_ <= t.due_) {
        before = after;
        after = after->next_;
    }
    t.prev_ = before;
    t.next_ = after;
    if (after) after->prev_ = &t;
    if (before) {
        before->next_ = &t;
    } else {
        head_ = &t;
        // Only a new head can shorten the wait. If wakes_at_ is 2000, a head due at 1500 wakes the
        // thread. While wakes_at_ is 0 nothing is signalled, because the thread reads the head
        // again anyway.
        if (t.due_ < wakes_at_) {  // the thread waits for a later time
            ++head_changes_;
            wake_.notify_all();
        }
    }
}

void TMxTimerQueue::Unlink(TMxTimer& t) {
    if (t.prev_) t.prev_->next_ = t.next_; else head_ = t.next_;
    if (t.next_) t.next_->prev_ = t.prev_;
    t.prev_ = t.next_ = nullptr;
    t.active_ = false;
}

void TMxTimerQueue::Execute() {
    std::unique_lock lock(lock_);
    while (!Terminated()) {
        // Read before the clock, so a poke or a new head after this point makes the wait's
        // predicate true at once.
        uint64_t seen_pokes = pokes_;
        uint64_t seen_head = head_changes_;
        uint64_t now = platform::Clock::Current().NowMs();
        if (head_ && head_->due_ <= now) {
            TMxTimer& t = *head_;
            Unlink(t);
            // Relinked before the fire, so Active and Remaining show it armed during its own fire,
            // and a Stop called from the fire removes it.
            if (t.periodic_) {
                // Measured from now: periods do not catch up. A zero period would never let the
                // thread wait, so it counts as one millisecond.
                if (t.interval_ == 0) t.interval_ = 1;
                Link(t, now);
            }
            // Read under the lock, so a re-arm during the fire cannot change the number that is
            // passed.
            uint64_t arming = t.arming_;
            firing_ = &t;
            // Unlocked so the fire may call SetTimer, Stop or StopAndWait.
            lock.unlock();
            try {
                t.Fire(arming);
            } catch (const std::exception& e) {
                platform::ReportInternalError(std::string("MxTimerQueue: ") + e.what());
            } catch (...) {
                platform::ReportInternalError("MxTimerQueue: unknown exception");
            }
            lock.lock();
            firing_ = nullptr;
            settled_.notify_all();
            // Loops without waiting, so timers due together all fire before any Settle is
            // answered.
            continue;
        }
        // Nothing due: every Settle request up to here is answered.
        pokes_done_ = seen_pokes;
        settled_.notify_all();
        auto woken = [&] { return Terminated() || pokes_ != seen_pokes || head_changes_ != seen_head; };
        if (head_) {
            wakes_at_ = head_->due_;
            // Here the head is later than now, so the time-out is positive. For example, due 1250
            // at now 1100 waits 150 ms unless woken.
            wake_.wait_for(lock, std::chrono::milliseconds(head_->due_ - now), woken);
        } else {
            wakes_at_ = kNever;
            wake_.wait(lock, woken);
        }
        wakes_at_ = 0;
    }
    // Releases Settle callers still waiting when the thread ends.
    settled_.notify_all();
}

void TMxTimerQueue::Wake() noexcept {
    std::lock_guard lock(lock_);
    wake_.notify_all();
}

}  // namespace tarvik::runtime
