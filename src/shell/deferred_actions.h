// The deferred-action queue: start-up work that must wait until the scheduler runs (the first
// window, the start scripts), done one action per step of its own task, in queueing order.
#pragma once

#include <deque>
#include <functional>

#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::shell {

class TDeferredActionQueue {
public:
    // The task runs on the main scheduler.
    TDeferredActionQueue();
    ~TDeferredActionQueue();
    TDeferredActionQueue(const TDeferredActionQueue&) = delete;
    TDeferredActionQueue& operator=(const TDeferredActionQueue&) = delete;

    void Queue(std::function<void()> action);
    // No action is waiting or running.
    bool Idle() const noexcept { return actions_.empty() && !running_; }
    // Called after each action has run (also when it failed), so that who waits for the queue
    // to empty can look again.
    std::function<void()> OnActionDone;

private:
    void Step(runtime::TMxTask& task);
    std::deque<std::function<void()>> actions_;
    bool running_ = false;
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: destroyed first
};

}  // namespace tarvik::shell
