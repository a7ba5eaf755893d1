// The Talk stack a benchmark logs in with: the runtime and the main scheduler on a headless loop,
// the Talk server with COM1 on tarvik-sim, the Talk client and a device manager over the shipped
// main configuration, with the service kinds the benchmark registers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/device_configuration.h"
#include "app/program_registry.h"
#include "bench_sim.h"
#include "debuglog/debug_manager.h"
#include "devices/device_manager.h"
#include "links/port_names.h"
#include "links/rs/rs_driver.h"
#include "links/server/talk_server.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "runtime/main_loop.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"
#include "talk/talk_process.h"

namespace tarvik::bench {

class BenchDevice {
public:
    explicit BenchDevice(const std::function<void(devices::TDeviceManager&)>& register_services) {
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        talk::SetTalkServerAddress({server_->RequestQueue().Node()->Address(), server_->CommandQueue().Node()->Address(), 0});
        config_.Load(TARVIK_CONFIG_PATH);
        talk::RegisterTalkServices(*manager_);
        if (register_services) register_services(*manager_);
    }
    ~BenchDevice() {
        manager_.reset();
        client_.reset();
        server_.reset();
        sim_.reset();
        ui_entry_.reset();
        main_scheduler_entry_.reset();
    }
    BenchDevice(const BenchDevice&) = delete;
    BenchDevice& operator=(const BenchDevice&) = delete;

    // tarvik-sim started with `sim_args` on COM1 at `baud`, and a device of "TarvikOnline" logged
    // in as USER; raises when the login fails.
    devices::TDevice& Login(uint32_t baud, const std::vector<std::string>& sim_args) {
        sim_ = std::make_unique<BenchSim>(sim_args);
        links::ProcessPortNames().SetPath("COM1", sim_->path);
        server_->AddPort("COM1", std::make_unique<links::TRsDriver>(1, baud));
        devices::TDevice& device = manager_->CreateDevice("Bench", "TarvikOnline");
        device.SetVariable("UserName", "USER");
        device.SetVariable("Password", "");
        device.SetVariable("LoginData", "");
        device.CreateServices();
        device.StartupServices([this](devices::TDevice&) { loop_.Quit(); });
        loop_.Run();
        auto& talk = dynamic_cast<talk::TBasicTalkService&>(device.GetService("TalkService"));
        if (talk.State() != devices::TServiceState::Started || !talk.Online())
            throw std::runtime_error("login failed: " + talk.ErrorText());
        return device;
    }

    runtime::HeadlessMainLoop& Loop() noexcept { return loop_; }
    talk::TTalkClient& Client() noexcept { return *client_; }
    devices::TDeviceManager& Manager() noexcept { return *manager_; }
    links::TTalkServer& Server() noexcept { return *server_; }

private:
    debuglog::TDebugManager log_;
    runtime::TMxRuntime runtime_;
    runtime::TMxScheduler scheduler_;
    // Before the members whose tasks run on the main scheduler.
    std::optional<platform::TContextEntry> main_scheduler_entry_{platform::Provide<runtime::TMxScheduler>(scheduler_)};
    runtime::HeadlessMainLoop loop_{scheduler_};
    platform::THeadlessUI ui_;
    std::unique_ptr<BenchSim> sim_;
    std::unique_ptr<links::TTalkServer> server_ = std::make_unique<links::TTalkServer>();
    std::unique_ptr<talk::TTalkClient> client_ = std::make_unique<talk::TTalkClient>();
    app::TProgramRegistry config_;
    app::TRegistryDeviceConfiguration device_config_{config_};
    std::unique_ptr<devices::TDeviceManager> manager_ = std::make_unique<devices::TDeviceManager>(device_config_);
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> ui_entry_;
};

}  // namespace tarvik::bench
