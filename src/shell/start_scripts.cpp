// The start scripts' tasks.
#include "shell/start_scripts.h"

#include <algorithm>
#include <ostream>

#include "debuglog/debug_manager.h"
#include "platform/ui.h"
#include "runtime/task.h"
#include "script/objects/refobj.h"
#include "script/builtins/run_command.h"

namespace tarvik::shell {

class TStartScriptTask {
public:
    TStartScriptTask(TStartScripts& owner, script::Ref<script::TSLBlock> block, std::ostream* result_out)
        : owner_(owner), run_(std::move(block)), result_out_(result_out) {
        task_.OnExecute = [this](runtime::TMxTask& task) { Step(task); };
        task_.Start();
    }
    ~TStartScriptTask() { task_.Stop(); }
    bool Ended() const noexcept { return ended_; }

private:
    void Step(runtime::TMxTask& task) {
        if (waiting_) {
            waiting_ = false;
            run_.EndWait();
        }
        TStartScripts::TOutcome outcome = TStartScripts::TOutcome::Ok;
        try {
            switch (run_.Step()) {
                case script::TScriptRun::TSlice::Yielded:
                    script::TRefObjManager::Instance().ReleasePool();
                    return;
                case script::TScriptRun::TSlice::Waiting:
                    script::TRefObjManager::Instance().ReleasePool();
                    waiting_ = true;
                    if (run_.WaitTime() > 0) task.Sleep(static_cast<uint32_t>(run_.WaitTime()));
                    return;
                case script::TScriptRun::TSlice::Finished:
                    if (result_out_) run_.WriteOperandStack(*result_out_);
                    break;
            }
        } catch (const std::exception& e) {
            outcome = TStartScripts::TOutcome::RuntimeError;
            debuglog::LogError(e.what());
            platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
        }
        script::TRefObjManager::Instance().ReleasePool();
        ended_ = true;
        task.Terminate();
        owner_.Ended(outcome);
    }

    TStartScripts& owner_;
    script::TScriptRun run_;
    std::ostream* result_out_;
    bool waiting_ = false;
    bool ended_ = false;
    runtime::TMxTask task_;  // last: destroyed first
};

TStartScripts::TStartScripts() = default;
TStartScripts::~TStartScripts() = default;

bool TStartScripts::Run(const std::string& path, bool debug, std::ostream* result_out) {
    ++counted_;
    if (debug) debuglog::LogWarning("Script debugging is not available yet: " + path + " runs without the debugger");
    script::Ref<script::TSLBlock> block;
    try {
        block = script::LoadScriptBlock(path);
    } catch (const std::exception& e) {
        Worsen(TOutcome::Unreadable);
        debuglog::LogError(e.what());
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
        if (OnChange) OnChange();
        return false;
    }
    tasks_.push_back(std::make_unique<TStartScriptTask>(*this, std::move(block), result_out));
    if (OnChange) OnChange();
    return true;
}

int TStartScripts::Running() const noexcept {
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return !t->Ended(); }));
}

void TStartScripts::Collect() {
    std::erase_if(tasks_, [](const auto& t) { return t->Ended(); });
}

void TStartScripts::Ended(TOutcome outcome) {
    Worsen(outcome);
    if (OnChange) OnChange();
}

}  // namespace tarvik::shell
