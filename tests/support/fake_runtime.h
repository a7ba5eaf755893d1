// Fixture base for code that runs tasks under fake time: a fake clock, the runtime with a main
// scheduler that the test steps, and a debug log whose lines the test can read.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "debuglog/debug_manager.h"
#include "platform/app_context.h"
#include "platform/clock.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/timer.h"
#include "support/log_lines.h"

namespace tarvik::testing {

class FakeRuntime {
protected:
    FakeRuntime() {
        platform::Clock::Install(&clock_);
        runtime_ = std::make_unique<runtime::TMxRuntime>();
        main_scheduler_entry_.emplace(platform::Provide<runtime::TMxScheduler>(scheduler_));
        log_.SetTextArea(&lines_);
    }
    // Runs after the fixture's own members are gone, so what they own never outlives the runtime.
    ~FakeRuntime() {
        log_.SetTextArea(nullptr);
        main_scheduler_entry_.reset();
        runtime_.reset();
        platform::Clock::Install(nullptr);
    }

    // Runs main-scheduler steps until nothing is ready (bounded, so a spinning task fails).
    void RunIdle(int limit = 10000) {
        int n = 0;
        while (scheduler_.Count() > 0 && n++ < limit) scheduler_.Step();
        ASSERT_LT(n, limit) << "the scheduler never became idle";
    }
    // Moves fake time and returns once every timer due by then has fired.
    void Advance(uint64_t ms) {
        clock_.Advance(ms);
        runtime_->TimerQueue().Settle();
    }
    // Whether the debug log has exactly this line.
    bool Logged(std::string_view line) const {
        for (const auto& l : lines_.lines)
            if (l == line) return true;
        return false;
    }

    platform::FakeClock clock_;
    std::unique_ptr<runtime::TMxRuntime> runtime_;
    runtime::TMxScheduler scheduler_;
    debuglog::TDebugManager log_;
    LogLines lines_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> main_scheduler_entry_;
};

}  // namespace tarvik::testing
