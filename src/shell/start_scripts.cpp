// The start scripts' tasks.
#include "shell/start_scripts.h"

#include <algorithm>
#include <ostream>

#include "debuglog/debug_manager.h"
#include "platform/ui.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/debugger_view.h"
#include "scripttasks/script_task.h"

namespace tarvik::shell {
namespace {

// Shows an error box with only an OK button through the current UI.
void ShowError(const std::string& text) {
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, text, {platform::TMsgDlgButton::OK});
}

}  // namespace

TStartScripts::TStartScripts() = default;
TStartScripts::~TStartScripts() = default;

// counted_ rises before anything can fail, so a script that cannot be loaded still counts toward
// the total IdleStep waits for. Unlike TScriptCommand, the task is kept in tasks_ so Running can
// see it.
bool TStartScripts::Run(const std::string& path, bool debug, std::ostream* result_out) {
    ++counted_;
    if (debug && !scripttasks::DebuggerWindowAvailable()) {
        debuglog::LogWarning("Script debugging needs the debugger window: " + path + " runs without the debugger");
        debug = false;
    }
    std::unique_ptr<scripttasks::TScriptTaskInterface> task;
    try {
        task.reset(script::CurrentStorageManager().CreateScriptTask());
        task->SetDebug(debug);
        task->LoadScript(path);
    } catch (const std::exception& e) {
        Worsen(TOutcome::Unreadable);
        debuglog::LogError(e.what());
        ShowError(e.what());
        if (OnChange) OnChange();
        return false;
    }
    // The callback captures this and result_out, so both must outlive the task.
    task->OnFinish = [this, result_out](scripttasks::TScriptTaskInterface& t) { Ended(t, result_out); };
    task->Start();
    tasks_.push_back(std::move(task));
    if (OnChange) OnChange();
    return true;
}

// Ended tasks stay in tasks_ until Collect, but they are not counted here.
int TStartScripts::Running() const noexcept {
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return t->IsActive(); }));
}

// Drops the tasks that have ended, freeing them.
void TStartScripts::Collect() {
    std::erase_if(tasks_, [](const auto& t) { return !t->IsActive(); });
}

// A failed script worsens the outcome to RuntimeError and shows its message. A successful one,
// when an output stream was given, writes its encoded operand stack as one flushed line.
void TStartScripts::Ended(scripttasks::TScriptTaskInterface& task, std::ostream* result_out) {
    if (task.GetError()) {
        // The task has written the message to the debug log; the user sees it too.
        Worsen(TOutcome::RuntimeError);
        ShowError(task.GetMessage());
    } else if (result_out) {
        *result_out << script::CurrentStorageManager().EncodeToString(&task.GetContext()->OperandStack()) << '\n';
        result_out->flush();
    }
    if (OnChange) OnChange();
}

}  // namespace tarvik::shell
