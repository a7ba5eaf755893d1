// The headless main loop: one main-scheduler step per turn, blocking while nothing is ready.
#include "runtime/main_loop.h"

#include <exception>
#include <string>

#include "platform/diagnostics.h"
#include "platform/thread_latency.h"
#include "runtime/scheduler.h"

namespace tarvik::runtime {

void RunPostedAction(const std::function<void()>& action, const char* loop) noexcept {
    try {
        action();
    } catch (const std::exception& e) {
        platform::ReportInternalError(e.what());
    } catch (...) {
        platform::ReportInternalError(std::string(loop) + ": unknown exception in a posted action");
    }
}

HeadlessMainLoop::HeadlessMainLoop(TMxScheduler& scheduler) : scheduler_(scheduler) { scheduler_.SetMainLoop(this); }

HeadlessMainLoop::~HeadlessMainLoop() { scheduler_.SetMainLoop(nullptr); }

void HeadlessMainLoop::PostWakeup() {
    std::lock_guard lock(lock_);
    woken_ = true;
    wake_.notify_one();
}

void HeadlessMainLoop::Post(std::function<void()> action) {
    std::lock_guard lock(lock_);
    posted_.push_back(std::move(action));
    wake_.notify_one();
}

void HeadlessMainLoop::Quit() {
    std::lock_guard lock(lock_);
    quit_ = true;
    wake_.notify_one();
}

void HeadlessMainLoop::Run() {
    // The loop answers events with short steps; a requester waiting for a core after each answer
    // would add its wait to every round trip to a device.
    platform::RequestShortTimeSlices();
    std::vector<std::function<void()>> actions;
    for (;;) {
        {
            std::unique_lock lock(lock_);
            // The scheduler's count is read under both locks; Insert wakes us after raising it.
            wake_.wait(lock, [&] { return quit_ || woken_ || !posted_.empty() || scheduler_.Count() > 0; });
            if (quit_) {
                quit_ = false;
                return;
            }
            woken_ = false;
            actions.swap(posted_);
        }
        // Outside the lock: an action may post again or quit.
        for (auto& action : actions) RunPostedAction(action, "HeadlessMainLoop");
        actions.clear();
        scheduler_.Step();
    }
}

}  // namespace tarvik::runtime
