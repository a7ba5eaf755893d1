// The pool drain frees auto-free tasks.
#include "scripttasks/auto_free.h"

#include "scripttasks/script_task.h"

namespace tarvik::scripttasks {

void TAutoFree::Schedule(TScriptTask& task) {
    auto* entry = new TAutoFree(task);
    // An entry still waiting in the pool for this task is told to forget it, so only the newest
    // entry deletes the task, and it does so once.
    if (task.pending_free_) task.pending_free_->Forget();
    task.pending_free_ = entry;
}

TAutoFree::~TAutoFree() {
    // A forgotten entry frees nothing; its task was restarted or destroyed before the pool
    // drained.
    if (!task_) return;
    task_->pending_free_ = nullptr;
    delete task_;
}

}  // namespace tarvik::scripttasks
