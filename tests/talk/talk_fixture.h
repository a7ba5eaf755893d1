// Test fixture for the Talk library: the runtime, a main scheduler driven by the test, the Talk
// server with COM1 on a tarvik-sim process, the shipped main configuration and a device manager
// with the Talk service registered, a headless UI and the debug log's lines.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <memory>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>
#include <sstream>

#include "app/device_configuration.h"
#include "app/program_registry.h"
#include "debuglog/debug_manager.h"
#include "platform/app_context.h"
#include "support/log_lines.h"
#include "support/short_response_time.h"
#include "devices/device_manager.h"
#include "links/port_names.h"
#include "links/rs/rs_driver.h"
#include "links/server/talk_server.h"
#include "platform/headless_ui.h"
#include "runtime/main_loop.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "script/notation/notation.h"
#include "sim/sim_process.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"
#include "talk/talk_process.h"

namespace tarvik::talk::testing {

using tarvik::testing::LogLines;

// Wakes the test's loop when a task of the main scheduler becomes ready, and runs what other
// threads post to the main thread (the debug manager's deliveries) on its next turn.
class TestLoop final : public runtime::MainLoop {
public:
    void PostWakeup() override {
        std::lock_guard guard(lock_);
        woken_ = true;
        wake_.notify_all();
    }
    void Post(std::function<void()> action) override {
        std::lock_guard guard(lock_);
        posted_.push_back(std::move(action));
        woken_ = true;
        wake_.notify_all();
    }
    void WaitBriefly() {
        std::vector<std::function<void()>> actions;
        {
            std::unique_lock guard(lock_);
            wake_.wait_for(guard, std::chrono::milliseconds(50), [&] { return woken_; });
            woken_ = false;
            actions.swap(posted_);
        }
        for (auto& action : actions) action();
    }

private:
    std::mutex lock_;
    std::condition_variable wake_;
    bool woken_ = false;
    std::vector<std::function<void()>> posted_;
};

class TalkTest : public ::testing::Test {
protected:
    TalkTest() {
        log_.SetTextArea(&lines_);
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        SetTalkServerAddress({server_->RequestQueue().Node()->Address(), server_->CommandQueue().Node()->Address(), 0});
        SetHomePage("www.example.com");
        std::ifstream in(TARVIK_CONFIG_PATH);
        std::stringstream text;
        text << in.rdbuf();
        script::Ref<script::TSLObject> root = script::DecodeText(text.str());
        auto& parsed = *script::Cast<script::TSLDictionary>(root.get());
        for (int32_t i = 0; i < parsed.GetCount(); ++i)
            config_.Root().SetObjWithName(parsed.GetNameAtIndex(i), parsed.GetObjAtIndex(i));
        RegisterTalkServices(*manager_);
        dir_ = std::filesystem::temp_directory_path() / ("tarvik-talk-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
    }
    ~TalkTest() override {
        manager_.reset();
        client_.reset();
        server_.reset();
        sim_.reset();
        ui_entry_.reset();
        scheduler_.SetMainLoop(nullptr);
        main_scheduler_entry_.reset();
        log_.SetTextArea(nullptr);
        std::filesystem::remove_all(dir_);
        links::ProcessPortNames().SetPath("COM1", "/dev/ttyS0");
    }

    // A fresh Talk server (and no simulator), for a test that runs several.
    void TearDownServer() {
        const int32_t response_time = server_->ResponseTime();
        server_.reset();
        sim_.reset();
        server_ = std::make_unique<links::TTalkServer>();
        server_->SetResponseTime(response_time);
        SetTalkServerAddress({server_->RequestQueue().Node()->Address(), server_->CommandQueue().Node()->Address(), 0});
    }

    // Starts tarvik-sim on COM1 with a transcript (and a model when given).
    void StartSim(std::vector<std::string> args = {}, const std::string& model = {}) {
        if (!model.empty()) {
            std::ofstream(dir_ / "model.ini") << model;
            args.insert(args.end(), {"--model", (dir_ / "model.ini").string()});
        }
        args.insert(args.end(), {"--transcript", (dir_ / "t.txt").string()});
        sim_ = std::make_unique<sim::SimProcess>(args);
        links::ProcessPortNames().SetPath("COM1", sim_->Path());
        server_->AddPort("COM1", std::make_unique<links::TRsDriver>(1, 38400));
    }

    // A device of the shipped "TarvikOnline" profile with these device variables.
    devices::TDevice& Online(const std::string& name, const std::vector<std::pair<std::string, std::string>>& vars,
                             const std::string& profile = "TarvikOnline") {
        devices::TDevice& device = manager_->CreateDevice(name, profile);
        device.SetVariable("UserName", "USER");
        device.SetVariable("Password", "");
        device.SetVariable("LoginData", "");
        for (const auto& [key, value] : vars) device.SetVariable(key, value);
        device.CreateServices();
        return device;
    }
    static TBasicTalkService& Talk(devices::TDevice& d) {
        return dynamic_cast<TBasicTalkService&>(d.GetService("TalkService"));
    }

    // Runs main-scheduler steps until `done` holds; fails after `ms`.
    void RunUntil(const std::function<bool()>& done, int ms = 15000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (!done()) {
            log_.DeliverPending();
            if (scheduler_.Count() > 0) {
                scheduler_.Step();
                continue;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), end) << "timed out";
            loop_.WaitBriefly();
        }
    }
    // Starts the device's services and runs until the start sequence ends.
    void StartDevice(devices::TDevice& d) {
        bool done = false;
        d.StartupServices([&](devices::TDevice&) { done = true; });
        RunUntil([&] { return done; });
    }
    void StopDevice(devices::TDevice& d) {
        bool done = false;
        d.ShutDownServices([&](devices::TDevice&) { done = true; });
        RunUntil([&] { return done; });
    }

    // The transcript's telegrams, "in"/"out" and bytes, without times.
    std::vector<std::string> Transcript() {
        std::ifstream in(dir_ / "t.txt");
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find(' ') + 1));
        return lines;
    }
    std::vector<std::string> Sent() {
        std::vector<std::string> sent;
        for (auto& l : Transcript())
            if (l.rfind("in ", 0) == 0) sent.push_back(l.substr(3));
        return sent;
    }
    bool Logged(std::string_view line) const {
        for (const auto& l : lines_.lines)
            if (l.find(line) != std::string::npos) return true;
        return false;
    }

    debuglog::TDebugManager log_;
    LogLines lines_;
    runtime::TMxRuntime runtime_;
    runtime::TMxScheduler scheduler_;
    TestLoop loop_;
    // Before the members whose tasks run on the main scheduler.
    std::optional<platform::TContextEntry> main_scheduler_entry_{platform::Provide<runtime::TMxScheduler>(scheduler_)};
    bool loop_set_ = (scheduler_.SetMainLoop(&loop_), true);
    platform::THeadlessUI ui_;
    std::unique_ptr<sim::SimProcess> sim_;
    std::unique_ptr<links::TTalkServer> server_ = std::make_unique<links::TTalkServer>();
    std::unique_ptr<TTalkClient> client_ = std::make_unique<TTalkClient>();
    app::TProgramRegistry config_;
    app::TRegistryDeviceConfiguration device_config_{config_};
    std::unique_ptr<devices::TDeviceManager> manager_ = std::make_unique<devices::TDeviceManager>(device_config_);
    std::filesystem::path dir_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> ui_entry_;
};

}  // namespace tarvik::talk::testing
