// Ready rings, the step dispatch with its failure barrier, and the scheduler thread.
#include "runtime/scheduler.h"

#include <exception>
#include <thread>

#include "platform/app_context.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "platform/ui.h"
#include "runtime/main_loop.h"
#include "runtime/scheduler_thread.h"

namespace tarvik::runtime {
namespace {


std::mutex g_reporter_lock;
StepFailureReporter g_reporter = nullptr;
void* g_reporter_user = nullptr;

// The default: the debug log gets its line, and the user sees the message. The main scheduler
// runs on the main thread, where the user interface shows it in an error box; another
// scheduler's thread may not touch the interface and uses the user error notice.
void DefaultStepFailure(std::string_view message, bool main_thread) {
    if (!main_thread) {
        platform::ReportInternalError(message);
        return;
    }
    platform::LogInternalError(message);
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
}

void ReportStepFailure(std::string_view message, bool main_thread) noexcept {
    StepFailureReporter reporter;
    void* user;
    {
        std::lock_guard lock(g_reporter_lock);
        reporter = g_reporter;
        user = g_reporter_user;
    }
    try {
        if (reporter)
            reporter(message, user);
        else
            DefaultStepFailure(message, main_thread);
    } catch (...) {
        platform::ReportInternalError(message);
    }
}

}  // namespace

void SetStepFailureReporter(StepFailureReporter reporter, void* user) noexcept {
    std::lock_guard lock(g_reporter_lock);
    g_reporter = reporter;
    g_reporter_user = user;
}

TMxScheduler::TMxScheduler() : has_thread_(false) {}

TMxScheduler::TMxScheduler(std::string name) : has_thread_(true) {
    thread_ = std::make_unique<TMxSchedulerThread>(*this, std::move(name));
}

TMxScheduler::~TMxScheduler() {
    Shutdown();
}

TMxScheduler* TMxScheduler::Main() noexcept { return platform::AppContext().Find<TMxScheduler>(); }

void TMxScheduler::Insert(TMxTask& task) {
    bool was_idle;
    {
        std::lock_guard lock(lock_);
        if (task.ring_.load(std::memory_order_relaxed) == this) return;
        was_idle = count_ == 0;
        task.ring_priority_ = task.priority_;
        TaskRing::LinkTail(rings_[task.ring_priority_], task, this);
        ++count_;
        if (was_idle && has_thread_) work_.notify_one();
    }
    if (was_idle)
        if (MainLoop* loop = loop_.load(std::memory_order_acquire)) loop->PostWakeup();
}

void TMxScheduler::Remove(TMxTask& task) {
    // Nothing to reset: "work ready" is Count() > 0, read under this lock.
    std::lock_guard lock(lock_);
    if (task.ring_.load(std::memory_order_relaxed) != this) return;
    TaskRing::Unlink(rings_[task.ring_priority_], task);
    --count_;
}

void TMxScheduler::Shutdown() { thread_.reset(); }  // asks it to end, wakes it, joins it

uint32_t TMxScheduler::Count() const {
    std::lock_guard lock(lock_);
    return count_;
}

void TMxScheduler::Step() {
    if (busy_) return;
    busy_ = true;
    struct ClearBusy {
        bool& busy;
        ~ClearBusy() { busy = false; }
    } clear{busy_};

    TMxTask* task = nullptr;
    {
        std::unique_lock lock(lock_);
        if (has_thread_) work_.wait(lock, [&] { return count_ > 0 || stopping_; });
        for (TMxTask*& head : rings_) {
            if (head) {
                task = head;
                head = head->next_;  // round robin within one priority
                break;
            }
        }
    }
    if (task) Dispatch(*task);
}

void TMxScheduler::Dispatch(TMxTask& task) {
    std::string failure;
    task.executing_ = true;
    try {
        task.Execute();
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "unknown exception";
    } catch (...) {
        failure = "unknown exception";
    }
    task.executing_ = false;
    if (failure.empty()) return;
    // A failed step ends only its own task; the scheduler and the other tasks go on.
    try {
        task.Stop();
    } catch (const std::exception& e) {
        platform::ReportInternalError(e.what());
    }
    ReportStepFailure(failure, !has_thread_);
}

void TMxScheduler::StopThread() {
    std::lock_guard lock(lock_);
    stopping_ = true;
    work_.notify_all();
}

TMxSchedulerThread::TMxSchedulerThread(TMxScheduler& scheduler, std::string name)
    : TOurThread(std::move(name)), scheduler_(scheduler) {
    Start();
}

void TMxSchedulerThread::Execute() {
    while (!Terminated()) {
        scheduler_.Step();
        std::this_thread::yield();  // others of our priority get the processor between steps
    }
}

void TMxSchedulerThread::Wake() noexcept { scheduler_.StopThread(); }

}  // namespace tarvik::runtime
