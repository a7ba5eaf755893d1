// The deferred-action queue's task.
#include "shell/deferred_actions.h"

#include "devices/guarded_step.h"

namespace tarvik::shell {

// The task is started here and stays alive until the destructor stops it, so actions queued before
// the scheduler runs are done once it does.
TDeferredActionQueue::TDeferredActionQueue() {
    task_.OnExecute = [this](runtime::TMxTask& task) { Step(task); };
    task_.Start();
}

TDeferredActionQueue::~TDeferredActionQueue() { task_.Stop(); }

void TDeferredActionQueue::Queue(std::function<void()> action) {
    actions_.push_back(std::move(action));
    // Raising the signal wakes the task if Step left it waiting on an empty queue.
    signal_.SetState(true);
}

void TDeferredActionQueue::Step(runtime::TMxTask& task) {
    if (actions_.empty()) {
        // The signal is lowered before the wait, so only a later Queue wakes the task again.
        signal_.SetState(false);
        signal_.Wait(task, runtime::kNoTimeout);
        return;
    }
    std::function<void()> action = std::move(actions_.front());
    actions_.pop_front();
    // running_ keeps Idle false while the action runs, even though pop_front may already have
    // emptied the deque.
    running_ = true;
    devices::GuardedStep([&] { action(); });
    running_ = false;
    if (OnActionDone) OnActionDone();
}

}  // namespace tarvik::shell
