// TAutoFree: frees an auto-free script task at the next drain of the auto-release pool, outside
// the task's own step.
#pragma once

#include "script/objects/refobj.h"

namespace tarvik::scripttasks {

class TScriptTask;

class TAutoFree final : public script::TRefObj {
    TSL_CLASS(TAutoFree, TRefObj)

    // Puts a new TAutoFree for the task into the auto-release pool.
    static void Schedule(TScriptTask& task);
    ~TAutoFree() override;
    // The task was restarted or destroyed before the drain: it is not freed.
    void Forget() noexcept { task_ = nullptr; }

private:
    // Created auto-released: the pool holds the one reference.
    explicit TAutoFree(TScriptTask& task) : TRefObj(true), task_(&task) {}
    TScriptTask* task_;
};

}  // namespace tarvik::scripttasks
