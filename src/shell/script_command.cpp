// Running a chosen script as a task of its own.
#include "shell/script_command.h"

#include <filesystem>
#include <memory>

#include "debuglog/debug_manager.h"
#include "platform/files.h"
#include "platform/paths.h"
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

// The path is remembered even when it fails, so RunLast retries it. The current folder moves to
// the script's folder only when the absolute path resolves and the file exists; otherwise the path
// is loaded as given. On a load failure the unique_ptr frees the task.
bool TScriptCommand::Run(const std::string& path, bool debug) {
    namespace fs = std::filesystem;
    last_ = path;
    std::error_code ec;
    const fs::path full = fs::absolute(platform::NativePath(path), ec);
    if (!ec && platform::FileExists(full.string())) platform::SetCurrentDir(full.parent_path().string());
    std::unique_ptr<scripttasks::TScriptTaskInterface> task;
    try {
        task.reset(script::CurrentStorageManager().CreateScriptTask());
        task->SetDebug(debug && scripttasks::DebuggerWindowAvailable());
        task->LoadScript(ec ? path : full.string());
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
        ShowError(e.what());
        return false;
    }
    task->OnFinish = [](scripttasks::TScriptTaskInterface& t) {
        if (t.GetError()) ShowError(t.GetMessage());
    };
    task->SetAutoFree(true);
    // After SetAutoFree the task owns itself, so the pointer is released and no longer held here.
    task.release()->Start();  // freed by the pool drain after it ended
    return true;
}

// With no script remembered it returns false without showing anything.
bool TScriptCommand::RunLast(bool debug) { return !last_.empty() && Run(last_, debug); }

}  // namespace tarvik::shell
