// Task states, waits and time-outs on one thread-less scheduler under the fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "platform/app_context.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "runtime/task_control.h"
#include "runtime_fixture.h"

namespace tarvik::runtime::testing {
namespace {

using TaskStateTest = RuntimeTest;

// Brings a fresh task into the given state.
void Reach(TMxTask& t, TTaskState s, TMxSignal& blocked) {
    // Created needs nothing; every other state starts the task first, and Suspended waits with no
    // time-out on a signal that nothing sets, so it stays suspended through the case.
    if (s == TTaskState::Created) return;
    t.Start();
    if (s == TTaskState::Suspended) t.WaitFor(blocked, kNoTimeout);
    if (s == TTaskState::Terminated) t.Terminate();
}

// Each case builds a fresh task in `from`, runs one operation and expects either the listed
// exception text or no exception; in both cases the state must end at `to`, so a refused operation
// must leave the state unchanged.
TEST_F(TaskStateTest, OperationsAllowedOnlyInTheirStates) {
    struct Case {
        TTaskState from;
        const char* op;
        std::function<void(TMxTask&)> run;
        const char* error;  // nullptr: allowed
        TTaskState to;
    };
    // The rows show, for example, that a terminated task can be started again, that Stop on a
    // created task does nothing where Terminate throws, and that 5 and -1 are out of range while 1
    // is refused only because the task is running.
    const Case cases[] = {
        {TTaskState::Created, "Start", [](TMxTask& t) { t.Start(); }, nullptr, TTaskState::Running},
        {TTaskState::Terminated, "Start", [](TMxTask& t) { t.Start(); }, nullptr, TTaskState::Running},
        {TTaskState::Running, "Start", [](TMxTask& t) { t.Start(); }, "Can not start task", TTaskState::Running},
        {TTaskState::Suspended, "Start", [](TMxTask& t) { t.Start(); }, "Can not start task", TTaskState::Suspended},
        {TTaskState::Running, "Terminate", [](TMxTask& t) { t.Terminate(); }, nullptr, TTaskState::Terminated},
        {TTaskState::Created, "Terminate", [](TMxTask& t) { t.Terminate(); }, "Task Terminate Error", TTaskState::Created},
        {TTaskState::Suspended, "Terminate", [](TMxTask& t) { t.Terminate(); }, "Task Terminate Error",
         TTaskState::Suspended},
        {TTaskState::Running, "Sleep", [](TMxTask& t) { t.Sleep(10); }, nullptr, TTaskState::Suspended},
        {TTaskState::Created, "Sleep", [](TMxTask& t) { t.Sleep(10); }, "Task Sleep Error", TTaskState::Created},
        {TTaskState::Suspended, "Sleep", [](TMxTask& t) { t.Sleep(10); }, "Task Sleep Error", TTaskState::Suspended},
        {TTaskState::Created, "Suspend", [](TMxTask& t) { t.Suspend(nullptr, kNoTimeout); },
         "Task Suspend Error. State = Created", TTaskState::Created},
        {TTaskState::Terminated, "Suspend", [](TMxTask& t) { t.Suspend(nullptr, kNoTimeout); },
         "Task Suspend Error. State = Terminated", TTaskState::Terminated},
        {TTaskState::Running, "Resume", [](TMxTask& t) { t.Resume(nullptr, TWaitResult::Satisfied); },
         "Task Resume Error", TTaskState::Running},
        // Resume names the wrong control: the task waits on the signal.
        {TTaskState::Suspended, "Resume", [](TMxTask& t) { t.Resume(nullptr, TWaitResult::Satisfied); },
         "Task Resume Error", TTaskState::Suspended},
        {TTaskState::Running, "SetPriority", [](TMxTask& t) { t.SetPriority(1); }, "Task Set Priority Error",
         TTaskState::Running},
        {TTaskState::Created, "SetPriority 5", [](TMxTask& t) { t.SetPriority(5); }, "Invalid Priority Value",
         TTaskState::Created},
        {TTaskState::Created, "SetPriority -1", [](TMxTask& t) { t.SetPriority(-1); }, "Invalid Priority Value",
         TTaskState::Created},
        {TTaskState::Running, "Stop", [](TMxTask& t) { t.Stop(); }, nullptr, TTaskState::Terminated},
        {TTaskState::Created, "Stop", [](TMxTask& t) { t.Stop(); }, nullptr, TTaskState::Created},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.op) + " from state " + std::to_string(static_cast<int>(c.from)));
        // A new signal and task per case, so no wait or scheduler entry carries over between
        // cases.
        TMxSignal blocked;
        TMxTask t(scheduler_);
        Reach(t, c.from, blocked);
        // ADD_FAILURE is reached only when run returns normally; a thrown Exception skips straight
        // to the message check.
        if (c.error) {
            try {
                c.run(t);
                ADD_FAILURE() << "no exception";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), c.error);
            }
        } else {
            c.run(t);
        }
        EXPECT_EQ(t.State(), c.to);
        // The scheduler counts only running tasks: one after a case ending in Running, zero for
        // Created, Suspended or Terminated.
        EXPECT_EQ(scheduler_.Count(), c.to == TTaskState::Running ? 1u : 0u);
    }
}

// Without a scheduler argument the task looks for a main scheduler in the application context;
// none is provided yet, so construction throws.
TEST_F(TaskStateTest, DefaultTaskNeedsTheMainScheduler) {
    try {
        TMxTask t;
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Main Scheduler not created!");
    }
    std::optional<platform::TContextEntry> main_scheduler_entry_;
    // Once scheduler_ is provided through the context, the default constructor picks it; resetting
    // the optional destroys the entry so the provision ends with the test.
    main_scheduler_entry_.emplace(platform::Provide<runtime::TMxScheduler>(scheduler_));
    TMxTask t;
    EXPECT_EQ(&t.Scheduler(), &scheduler_);
    main_scheduler_entry_.reset();
}

// Trace: the wait of 100 suspends; at 99 the task still waits; at 100 OnTimeout runs while it is
// still Suspended, then OnResume sees TimedOut (logged as 1); Sleep(50) suspends again and resumes
// after 50 ticks with Satisfied (logged as 0).
TEST_F(TaskStateTest, CallbacksRunOnEveryTransitionOfSuspended) {
    TMxSignal signal;
    TMxTask t(scheduler_);
    std::vector<std::string> log;
    t.OnSuspend = [&](TMxTask&) { log.push_back("suspend"); };
    t.OnResume = [&](TMxTask& task) { log.push_back("resume " + std::to_string(int(task.WaitResult()))); };
    t.OnTimeout = [&](TMxTask& task) {
        EXPECT_EQ(task.State(), TTaskState::Suspended);
        log.push_back("timeout");
    };
    t.Start();
    t.WaitFor(signal, 100);
    // The control is held while the task waits and cleared once the time-out resumes it.
    EXPECT_EQ(t.Control(), &signal);
    Advance(99);
    EXPECT_EQ(t.State(), TTaskState::Suspended);
    Advance(1);
    EXPECT_EQ(t.State(), TTaskState::Running);
    EXPECT_EQ(t.WaitResult(), TWaitResult::TimedOut);
    EXPECT_EQ(t.Control(), nullptr);
    t.Sleep(50);
    Advance(50);
    EXPECT_EQ(t.WaitResult(), TWaitResult::Satisfied);
    EXPECT_EQ(log, (std::vector<std::string>{"suspend", "timeout", "resume 1", "suspend", "resume 0"}));
}

// kDoNotWait on an unset signal returns at once with NotAvailable and leaves no waiter on the
// signal; kNoTimeout then survives 2^40 ticks of fake time until the signal is set.
TEST_F(TaskStateTest, WaitWithoutTimeOutNeverTimesOutAndMinusOneNeverWaits) {
    TMxSignal signal;
    TMxTask t(scheduler_);
    t.Start();
    t.WaitFor(signal, kDoNotWait);
    EXPECT_EQ(t.State(), TTaskState::Running);
    EXPECT_EQ(t.WaitResult(), TWaitResult::NotAvailable);
    EXPECT_EQ(signal.Count(), 0u);

    t.WaitFor(signal, kNoTimeout);
    Advance(uint64_t{1} << 40);
    EXPECT_EQ(t.State(), TTaskState::Suspended);
    signal.SetState(true);
    EXPECT_EQ(t.State(), TTaskState::Running);
    EXPECT_EQ(t.WaitResult(), TWaitResult::Satisfied);
}

// Setting the signal resumes both waiters together, so its count drops to 0 and the scheduler
// holds 2; while it stays set, a new wait of 10 is satisfied without suspending.
TEST_F(TaskStateTest, SetSignalPassesEveryWaiterAndStaysSet) {
    TMxSignal signal;
    TMxTask a(scheduler_), b(scheduler_), c(scheduler_);
    for (TMxTask* t : {&a, &b}) {
        t->Start();
        t->WaitFor(signal, kNoTimeout);
    }
    EXPECT_EQ(signal.Count(), 2u);
    signal.SetState(true);
    EXPECT_EQ(signal.Count(), 0u);
    EXPECT_EQ(scheduler_.Count(), 2u);
    c.Start();
    c.WaitFor(signal, 10);
    EXPECT_EQ(c.State(), TTaskState::Running);
    EXPECT_EQ(c.WaitResult(), TWaitResult::Satisfied);
    EXPECT_TRUE(signal.State());
    // The services' cancellable sleep: reset, then wait.
    signal.SetState(false);
    // Set after 10 of the 30 ticks, the wait ends Satisfied; the 100 further ticks show its
    // time-out was stopped with it.
    c.WaitFor(signal, 30);
    Advance(10);
    signal.SetState(true);
    EXPECT_EQ(c.WaitResult(), TWaitResult::Satisfied);
    Advance(100);  // the stopped time-out does not come back
    EXPECT_EQ(c.WaitResult(), TWaitResult::Satisfied);
}

// The first waiter on a free semaphore gets it at once and keeps running; the other two queue,
// which is the count of 2. Only the owner may release, and release hands ownership to the longest
// waiter and resumes it.
TEST_F(TaskStateTest, SemaphoreGoesToTheLongestWaiter) {
    TMxSemaphore sem;
    TMxTask owner(scheduler_), first(scheduler_), second(scheduler_);
    for (TMxTask* t : {&owner, &first, &second}) {
        t->Start();
        t->WaitFor(sem, kNoTimeout);
    }
    EXPECT_TRUE(sem.IsOwner(owner));
    EXPECT_EQ(owner.WaitResult(), TWaitResult::Satisfied);
    EXPECT_EQ(sem.Count(), 2u);
    try {
        sem.Release(first);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Semaphore Release Error");
    }
    // Not recursive: the owner that waits again queues behind the others.
    sem.Release(owner);
    EXPECT_TRUE(sem.IsOwner(first));
    EXPECT_EQ(first.State(), TTaskState::Running);
    EXPECT_EQ(first.WaitResult(), TWaitResult::Satisfied);
    // first holds the semaphore, so kDoNotWait returns NotAvailable without queueing; the nullptr
    // owner at the end shows owner never joined the queue.
    owner.WaitFor(sem, kDoNotWait);
    EXPECT_EQ(owner.WaitResult(), TWaitResult::NotAvailable);
    sem.Release(first);
    sem.Release(second);
    EXPECT_EQ(sem.Owner(), nullptr);
}

// Stop on a waiting task cancels the wait: OnResume sees Cancelled, the task ends Terminated and
// the signal drops it, leaving 2 waiters. Releasing c again through the base class then throws
// because c no longer waits there.
TEST_F(TaskStateTest, DestroyedControlReleasesWaitersAndStoppedWaiterIsCancelled) {
    TMxTask a(scheduler_), b(scheduler_), c(scheduler_);
    {
        TMxSignal signal;
        for (TMxTask* t : {&a, &b, &c}) {
            t->Start();
            t->WaitFor(signal, 1000);
        }
        std::optional<TWaitResult> seen;
        c.OnResume = [&](TMxTask& t) { seen = t.WaitResult(); };
        c.Stop();
        EXPECT_EQ(seen, TWaitResult::Cancelled);
        try {
            static_cast<TMxTaskControl&>(signal).Release(c, TWaitResult::Satisfied);
            ADD_FAILURE() << "no exception";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Release Task Error");
        }
        EXPECT_EQ(c.State(), TTaskState::Terminated);
        EXPECT_EQ(signal.Count(), 2u);
    }
    // Destroying the signal at the closing brace resumed a and b with Released.
    for (TMxTask* t : {&a, &b}) {
        EXPECT_EQ(t->State(), TTaskState::Running);
        EXPECT_EQ(t->WaitResult(), TWaitResult::Released);
    }
    // 1000 ticks reach the original due time, yet the result stays Released.
    Advance(1000);  // their time-outs were stopped with the release
    EXPECT_EQ(a.WaitResult(), TWaitResult::Released);
}

// Stop during Sleep resumes the task once with Cancelled and terminates it; ticks past the sleep's
// 100 show that when its timer comes due, the task is neither resumed again nor put back in the
// scheduler.
TEST_F(TaskStateTest, StoppedSleeperEndsTerminatedAndItsTimerStays) {
    TMxTask t(scheduler_);
    int resumes = 0;
    t.OnResume = [&](TMxTask&) { ++resumes; };
    t.Start();
    t.Sleep(100);
    t.Stop();
    EXPECT_EQ(t.State(), TTaskState::Terminated);
    EXPECT_EQ(t.WaitResult(), TWaitResult::Cancelled);
    Advance(200);
    EXPECT_EQ(resumes, 1);
    EXPECT_EQ(t.State(), TTaskState::Terminated);
    EXPECT_EQ(scheduler_.Count(), 0u);
}

// Trace: the first wait, due at 100, is satisfied at 60; the second starts at 60 and is due at
// 160. The task still waiting at 120 shows the old due time did not end the new wait; at 160 it
// times out.
TEST_F(TaskStateTest, TimeOutOfAnEarlierWaitDoesNotEndALaterOne) {
    TMxSignal signal;
    TMxTask t(scheduler_);
    t.Start();
    t.WaitFor(signal, 100);
    Advance(60);
    signal.SetState(true);
    signal.SetState(false);
    t.WaitFor(signal, 100);  // due at 160
    Advance(60);             // 120: past the first wait's due time
    EXPECT_EQ(t.State(), TTaskState::Suspended);
    Advance(40);
    EXPECT_EQ(t.WaitResult(), TWaitResult::TimedOut);
}

// A time-out on a suspend with no control goes to the diagnostic sink as text instead of being
// thrown, and the task stays Suspended; Resume with the same null control then succeeds, unlike
// the table case where the task waits on a signal.
TEST_F(TaskStateTest, SuspendWithoutControlAndTimeOutIsReportedNotThrown) {
    std::vector<std::string> internal;
    platform::SetDiagnosticSink([](std::string_view text, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(text);
    }, &internal);
    TMxTask t(scheduler_);
    t.Start();
    t.Suspend(nullptr, 10);
    Advance(10);
    // The sink is removed before the checks, so it no longer points at the local vector once the
    // test ends.
    platform::SetDiagnosticSink(nullptr, nullptr);
    EXPECT_EQ(internal, (std::vector<std::string>{"MxTimerQueue: Task Timeout Error"}));
    EXPECT_EQ(t.State(), TTaskState::Suspended);
    t.Resume(nullptr, TWaitResult::Satisfied);
    EXPECT_EQ(t.State(), TTaskState::Running);
}

using TimerTest = RuntimeTest;

// b and a share due time 50, and b, started first, fires first. Advancing 45 in one step fires p
// once and re-arms it 20 from then, so p is next due at 65 and its Remaining is 20; at 50 b and a
// fire and end inactive.
TEST_F(TimerTest, EqualDueTimesFireInStartOrderAndPeriodsRestartFromNow) {
    std::vector<std::string> fired;
    TMxTimer a, b, p;
    a.OnTimer = [&] { fired.push_back("a"); };
    b.OnTimer = [&] { fired.push_back("b"); };
    p.OnTimer = [&] { fired.push_back("p"); };
    b.SetTimer(50, false, true);
    a.SetTimer(50, false, true);
    p.SetTimer(20, true, true);
    EXPECT_EQ(a.Remaining(), 50u);
    Advance(45);  // p is late by 5 and then 25: one fire each pass, no catching up
    EXPECT_EQ(fired, (std::vector<std::string>{"p"}));
    EXPECT_EQ(p.Remaining(), 20u);
    Advance(5);
    EXPECT_EQ(fired, (std::vector<std::string>{"p", "b", "a"}));
    EXPECT_FALSE(a.Active());
    EXPECT_EQ(a.Remaining(), 0u);
    // Stopping p at 50, before its next due time of 65, leaves no further fire over the next 100
    // ticks.
    p.Stop();
    Advance(100);
    EXPECT_EQ(fired.size(), 3u);
    // Re-arming replaces the earlier due time.
    a.SetTimer(10, false, true);
    a.SetTimer(30, false, true);
    // Nothing fires at 10, so the first due time was dropped; the second fires after 30 in all.
    Advance(10);
    EXPECT_EQ(fired.size(), 3u);
    Advance(20);
    EXPECT_EQ(fired.back(), "a");
}

// The timer thread is only woken for a timer due before the time it waits for; both the
// earlier timer and a re-armed later one must still fire on the system clock.
TEST(TimerWakeTest, EarlierTimersWakeTheWaitingThreadAndReArmedLaterOnesStillFire) {
    // Real runtime and clock: OnTimer runs on the timer thread, so records go through the mutex
    // and condition variable, and wait_for returns false after 20 s without enough fires, turning
    // a hang into a failure.
    TMxRuntime runtime;
    std::mutex lock;
    std::condition_variable fired_cv;
    std::vector<std::string> fired;
    auto record = [&](const char* name) {
        std::lock_guard guard(lock);
        fired.emplace_back(name);
        fired_cv.notify_all();
    };
    auto wait_for = [&](size_t count) {
        std::unique_lock guard(lock);
        return fired_cv.wait_for(guard, std::chrono::seconds(20), [&] { return fired.size() >= count; });
    };
    TMxTimer late, early, rearmed;
    late.OnTimer = [&] { record("late"); };
    early.OnTimer = [&] { record("early"); };
    rearmed.OnTimer = [&] { record("rearmed"); };
    // Far enough ahead that it never fires during the test; it is stopped at the end so it is not
    // left armed.
    late.SetTimer(600000, false, true);
    runtime.TimerQueue().Settle();  // the thread now waits for `late`
    // Due before the time the thread waits for, so the thread must be woken for it to fire in
    // time.
    early.SetTimer(20, false, true);
    ASSERT_TRUE(wait_for(1));
    // A time-out renewed for later, as each request does: the thread wakes at the old time
    // and waits again.
    rearmed.SetTimer(30, false, true);
    runtime.TimerQueue().Settle();  // waits for `rearmed`
    rearmed.Stop();
    rearmed.SetTimer(80, false, true);
    ASSERT_TRUE(wait_for(2));
    EXPECT_EQ(fired, (std::vector<std::string>{"early", "rearmed"}));
    late.Stop();
}

}  // namespace
}  // namespace tarvik::runtime::testing
