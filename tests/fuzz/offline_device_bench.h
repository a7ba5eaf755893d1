// What the fuzz targets over an offline device share: fake time, the runtime with a main scheduler
// the target steps, a program folder (Firmware, LOG) in the scratch folder, and a device manager
// with the module, unit, Talk and parameter services. One per process, never destroyed: devices
// come and go per input.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "app/device_configuration.h"
#include "app/program_registry.h"
#include "devices/device.h"
#include "devices/device_manager.h"
#include "fuzz_workspace.h"
#include "modules/headless_configuration_ui.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "platform/app_context.h"
#include "platform/clock.h"
#include "platform/headless_ui.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "script/notation/notation.h"
#include "scripttasks/task_factory.h"
#include "talk/basic_talk_service.h"
#include "units/register_units.h"

namespace tarvik::fuzz {

class TOfflineDeviceBench {
public:
    explicit TOfflineDeviceBench(const char* target) : target_(target), dir_(WorkDir(target)) {
        platform::Clock::Install(&clock_);
        runtime_ = std::make_unique<runtime::TMxRuntime>();
        main_scheduler_entry_.emplace(platform::Provide<runtime::TMxScheduler>(scheduler_));
        script::Ref<script::TSLObject> root = script::DecodeText(kConfig);
        auto& parsed = *script::Cast<script::TSLDictionary>(root.get());
        for (int32_t i = 0; i < parsed.GetCount(); ++i)
            config_.Root().SetObjWithName(parsed.GetNameAtIndex(i), parsed.GetObjAtIndex(i));
        manager_ = std::make_unique<devices::TDeviceManager>(device_config_);
        modules::RegisterModuleServices(*manager_);
        units::RegisterUnitServices(*manager_);
        talk::RegisterTalkServices(*manager_);
        params::RegisterParameterServices(*manager_);
        params::RegisterParameterTypes(types_);
        parameter_manager_entry_.emplace(platform::Provide<params::TParameterManager>(types_));
        configuration_ui_entry_.emplace(platform::Provide<modules::TConfigurationUI>(windows_));
        scripttasks::AnnounceScriptTasks(script::CurrentStorageManager());
        std::filesystem::create_directories(dir_ / "Firmware");
        std::filesystem::create_directories(dir_ / "LOG");
        module_environment_.emplace(modules::TModuleEnvironment{"Tarvik", dir_.string() + "/", "", nullptr, [] { return "English"; }});
    }

    const std::filesystem::path& Dir() const noexcept { return dir_; }

    void Write(const std::string& relative, const std::string& text) const {
        std::ofstream(dir_ / relative, std::ios::binary) << text;
    }

    // Runs main-scheduler steps until nothing is ready; a start or load that never settles fails.
    void RunIdle() {
        for (int n = 0; scheduler_.Count() > 0; ++n) {
            if (n > 100000) Fail(target_, "the scheduler never became idle");
            scheduler_.Step();
        }
    }

    // An offline device over the configuration file `file`, its start run to the end. Each
    // input gets a fresh user interface, so what boxes recorded does not pile up.
    devices::TDevice& Start(const std::string& file) {
        ui_entry_.reset();
        ui_ = std::make_unique<platform::THeadlessUI>();
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(*ui_));
        devices::TDevice& d = manager_->CreateDevice("BOX" + std::to_string(++boxes_), "Box");
        d.SetVariable("ConfigFile", file);
        d.CreateServices();
        bool done = false;
        d.StartupServices([&done](devices::TDevice&) { done = true; });
        RunIdle();
        if (!done) Fail(target_, "the device start did not end");
        return d;
    }

    void Remove(devices::TDevice& d) {
        bool done = false;
        d.ShutDownServices([&done](devices::TDevice&) { done = true; });
        RunIdle();
        if (!done) Fail(target_, "the device shut-down did not end");
        manager_->DeleteDevice(&d);
        RunIdle();
    }

private:
    static constexpr const char* kConfig = R"([D
  /Devices [D /Profiles [D
    /Box [D /DeviceType 'Offline' /DevVars [D /ConfigFile '' /UserName 'USER' ] /Services [A
        [D /Name 'TalkService' /Profile 'SP\Talk' ] [D /Name 'ModuleService' /Profile 'SP\Module' ]
        [D /Name 'UnitService' /Profile 'SP\Unit' ] [D /Name 'ParameterService' /Profile 'SP\Parameter' ] ] ]
  ] ]
  /SP [D
    /Talk [D /Name 'TalkService' ]
    /Module [D /Name 'ModuleService' ]
    /Unit [D /Name 'UnitService' ]
    /Parameter [D /Name 'ParameterService' ]
  ]
])";

    const char* target_;
    std::filesystem::path dir_;
    platform::FakeClock clock_;
    std::unique_ptr<runtime::TMxRuntime> runtime_;
    runtime::TMxScheduler scheduler_;
    std::unique_ptr<platform::THeadlessUI> ui_;
    modules::THeadlessConfigurationUI windows_;
    params::TParameterManager types_;
    app::TProgramRegistry config_;
    app::TRegistryDeviceConfiguration device_config_{config_};
    std::unique_ptr<devices::TDeviceManager> manager_;
    int boxes_ = 0;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> main_scheduler_entry_;
    std::optional<platform::TContextEntry> parameter_manager_entry_;
    std::optional<platform::TContextEntry> configuration_ui_entry_;
    std::optional<platform::TContextValue<modules::TModuleEnvironment>> module_environment_;
    std::optional<platform::TContextEntry> ui_entry_;
};

// The process's bench.
inline TOfflineDeviceBench& Bench(const char* target) {
    static TOfflineDeviceBench* const bench = new TOfflineDeviceBench(target);
    return *bench;
}

}  // namespace tarvik::fuzz
