// Test fixture for devices and services: fake clock, runtime, a main scheduler and a debug log
// whose lines the test can read.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "debuglog/debug_manager.h"
#include "support/log_lines.h"
#include "platform/clock.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/timer.h"

namespace tarvik::devices::testing {

using tarvik::testing::LogLines;

class DevicesTest : public ::testing::Test {
protected:
    DevicesTest() {
        platform::Clock::Install(&clock_);
        runtime_ = std::make_unique<runtime::TMxRuntime>();
        runtime::TMxScheduler::SetMain(&scheduler_);
        log_.SetTextArea(&lines_);
    }
    ~DevicesTest() override {
        log_.SetTextArea(nullptr);
        runtime::TMxScheduler::SetMain(nullptr);
        runtime_.reset();
        platform::Clock::Install(nullptr);
    }
    // Runs main-scheduler steps until nothing is ready (bounded, so a spinning task fails).
    void RunIdle(int limit = 1000) {
        int n = 0;
        while (scheduler_.Count() > 0 && n++ < limit) scheduler_.Step();
        ASSERT_LT(n, limit) << "the scheduler never became idle";
    }
    void Advance(uint64_t ms) {
        clock_.Advance(ms);
        runtime_->TimerQueue().Settle();
    }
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
};

}  // namespace tarvik::devices::testing
