// Test fixture for script tasks: a fake clock for the timers, the runtime with a main scheduler,
// a debug log the test can read, the headless user interface (beeps counted), and script files
// in a temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "debuglog/debug_manager.h"
#include "platform/clock.h"
#include "platform/headless_ui.h"
#include "platform/ui.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/timer.h"
#include "script/objects/array.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/script_task.h"
#include "support/log_lines.h"
#include "support/temp_dir.h"

namespace tarvik::scripttasks::testing {

class ScriptTaskTest : public ::testing::Test {
protected:
    ScriptTaskTest() {
        platform::Clock::Install(&clock_);
        runtime_ = std::make_unique<runtime::TMxRuntime>();
        runtime::TMxScheduler::SetMain(&scheduler_);
        log_.SetTextArea(&lines_);
        platform::SetCurrentUI(&ui_);
    }
    ~ScriptTaskTest() override {
        tasks_.clear();
        script::TRefObjManager::Instance().ReleasePool();
        platform::SetCurrentUI(nullptr);
        log_.SetTextArea(nullptr);
        runtime::TMxScheduler::SetMain(nullptr);
        runtime_.reset();
        platform::Clock::Install(nullptr);
    }

    // Runs main-scheduler steps until nothing is ready (bounded, so a spinning task fails).
    void RunIdle(int limit = 10000) {
        int n = 0;
        while (scheduler_.Count() > 0 && n++ < limit) scheduler_.Step();
        ASSERT_LT(n, limit) << "the scheduler never became idle";
    }
    void Advance(uint64_t ms) {
        clock_.Advance(ms);
        runtime_->TimerQueue().Settle();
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
    bool Logged(const std::string& line) const {
        for (const auto& l : lines_.lines)
            if (l == line) return true;
        return false;
    }

    platform::FakeClock clock_;
    std::unique_ptr<runtime::TMxRuntime> runtime_;
    runtime::TMxScheduler scheduler_;
    debuglog::TDebugManager log_;
    tarvik::testing::LogLines lines_;
    platform::THeadlessUI ui_;
    tarvik::testing::TempDir dir_;
    std::vector<std::unique_ptr<TScriptTask>> tasks_;
};

}  // namespace tarvik::scripttasks::testing
