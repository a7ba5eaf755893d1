// Schedulers: five ready rings served in priority order, one task step at a time.
//
// A scheduler made without a name has no thread: the main loop drives it (the main scheduler).
// A named one runs its own thread, which blocks while no task is ready. "Work ready" is the
// predicate Count() > 0, checked under the scheduler's lock, so no wake-up can be lost.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "runtime/task.h"

namespace tarvik::runtime {

class MainLoop;
class TMxSchedulerThread;

class TMxScheduler {
public:
    TMxScheduler();
    explicit TMxScheduler(std::string name);
    ~TMxScheduler();
    TMxScheduler(const TMxScheduler&) = delete;
    TMxScheduler& operator=(const TMxScheduler&) = delete;

    // Any thread.
    void Insert(TMxTask& task);
    void Remove(TMxTask& task);
    // Runs one step of the first ready task; with a thread and nothing ready, waits for work.
    // Does nothing while a step of this scheduler runs (a step that runs a nested loop).
    void Step();

    // Ends and joins the thread, if any; afterwards no step runs. Tasks stay where they are, so
    // their owners may destroy them from this thread. The destructor calls it.
    void Shutdown();

    uint32_t Count() const;
    bool Busy() const noexcept { return busy_; }
    bool HasThread() const noexcept { return has_thread_; }

    // The loop that drives a thread-less scheduler; woken when the first task becomes ready.
    void SetMainLoop(MainLoop* loop) noexcept { loop_.store(loop, std::memory_order_release); }

    // The main scheduler: the one in the application context (nullptr: none).
    static TMxScheduler* Main() noexcept;

private:
    friend class TMxSchedulerThread;
    void Dispatch(TMxTask& task);
    void StopThread();

    mutable std::mutex lock_;
    std::condition_variable work_;
    std::array<TMxTask*, kPriorityCount> rings_{};
    uint32_t count_ = 0;
    bool stopping_ = false;
    bool busy_ = false;  // scheduler thread only
    const bool has_thread_;
    std::atomic<MainLoop*> loop_{nullptr};
    std::unique_ptr<TMxSchedulerThread> thread_;
};

// Where a failure that ended a task step goes. The default logs it (platform::LogInternalError)
// and shows it to the user: a step of the main scheduler in an error box of the current user
// interface (the headless one writes it to standard error), a step on a scheduler thread through
// platform::ReportErrorToUser.
using StepFailureReporter = void (*)(std::string_view message, void* user);
// nullptr restores the default.
void SetStepFailureReporter(StepFailureReporter reporter, void* user) noexcept;

}  // namespace tarvik::runtime
