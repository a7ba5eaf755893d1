// The parameter service's script runner: queued blocks on one script task, one after the other.
#include "params/parameter_script_runner.h"

#include "debuglog/debug_manager.h"
#include "script/builtins/builtin_table.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/script_task.h"

namespace tarvik::params {

TParameterScriptRunner::TParameterScriptRunner() = default;

TParameterScriptRunner::~TParameterScriptRunner() {
    if (task_) task_->OnFinish = nullptr;
}

void TParameterScriptRunner::Queue(script::TSLBlock& block) { queue_.emplace_back(&block); }

void TParameterScriptRunner::Run(Completion done) {
    done_ = std::move(done);
    if (!running_) Next();
}

void TParameterScriptRunner::Next() {
    while (!queue_.empty()) {
        script::Ref<script::TSLBlock> block = std::move(queue_.front());
        queue_.pop_front();
        try {
            if (!task_) {
                task_.reset(script::CurrentStorageManager().CreateScriptTask());
                task_->OnFinish = [this](scripttasks::TScriptTaskInterface&) { Ended(); };
            }
            task_->Reset();
            task_->SetBlock(block.get());
            task_->SetContext(script::CreateContext().get());
            running_ = true;
            task_->Start();
            return;
        } catch (const std::exception& e) {
            running_ = false;
            debuglog::LogError(e.what());
        }
    }
    if (Completion done = std::move(done_)) done();
}

void TParameterScriptRunner::Ended() {
    // A script that failed has logged its error itself; the next one runs all the same.
    running_ = false;
    Next();
}

}  // namespace tarvik::params
