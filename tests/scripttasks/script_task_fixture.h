// Test fixture for script tasks: a fake clock for the timers, the runtime with a main scheduler,
// a debug log the test can read, the headless user interface (beeps counted), and script files
// in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "platform/ui.h"
#include "script/objects/array.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/script_task.h"
#include "support/fake_runtime.h"
#include "support/temp_dir.h"

namespace tarvik::scripttasks::testing {

class ScriptTaskTest : public ::testing::Test, public tarvik::testing::FakeRuntime {
protected:
    ~ScriptTaskTest() override {
        tasks_.clear();
        script::TRefObjManager::Instance().ReleasePool();
        ui_entry_.reset();
    }

    // A task owned by the fixture, with the script file name holding text loaded.
    TScriptTask& LoadedTask(const std::string& name, const std::string& text, bool debug = false) {
        dir_.Write(name, text);
        TScriptTask& task = NewTask();
        task.SetDebug(debug);
        task.LoadScript(dir_ / name);
        return task;
    }
    TScriptTask& NewTask() { return *tasks_.emplace_back(std::make_unique<TScriptTask>()); }
    // The operand stack of the task's context in the notation.
    static std::string Stack(TScriptTask& task) {
        return script::CurrentStorageManager().EncodeToString(&task.GetContext()->OperandStack());
    }

    platform::THeadlessUI ui_;
    tarvik::testing::TempDir dir_;
    std::vector<std::unique_ptr<TScriptTask>> tasks_;
    // Taken out of the application context before what it names goes.
    std::optional<platform::TContextEntry> ui_entry_{platform::Provide<platform::TUserInterface>(ui_)};
};

}  // namespace tarvik::scripttasks::testing
