// Test fixture: a fake clock, the process-wide runtime parts and a thread-less scheduler.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/timer.h"

namespace tarvik::runtime::testing {

class RuntimeTest : public ::testing::Test {
protected:
    RuntimeTest() {
        platform::Clock::Install(&clock_);
        runtime_ = std::make_unique<TMxRuntime>();
        SetStepFailureReporter(&RecordFailure, &failures_);
    }
    ~RuntimeTest() override {
        SetStepFailureReporter(nullptr, nullptr);
        runtime_.reset();
        platform::Clock::Install(nullptr);
    }
    // Moves fake time and returns once every timer due by then has fired.
    void Advance(uint64_t ms) {
        clock_.Advance(ms);
        runtime_->TimerQueue().Settle();
    }
    void Steps(int n) {
        for (int i = 0; i < n; ++i) scheduler_.Step();
    }

    static void RecordFailure(std::string_view message, void* user) {
        static_cast<std::vector<std::string>*>(user)->emplace_back(message);
    }

    platform::FakeClock clock_;
    std::unique_ptr<TMxRuntime> runtime_;
    std::vector<std::string> failures_;
    TMxScheduler scheduler_;
};

}  // namespace tarvik::runtime::testing
