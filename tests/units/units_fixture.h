// Test fixture for the unit and drive services: a device manager over a small main
// configuration with the module service and the unit and drive service kinds, a program
// directory whose Firmware folder holds the descriptions the test writes, and offline devices
// started over a configuration file that names them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/device_configuration.h"
#include "devices/device_manager.h"
#include "devices/devices_fixture.h"
#include "modules/headless_configuration_ui.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "script/notation/notation.h"
#include "support/temp_dir.h"
#include "units/register_units.h"

namespace tarvik::units::testing {

inline const char* const kUnitsConfig = R"([D
  /Devices [D /Profiles [D
    /Box [D /DeviceType 'Offline' /DevVars [D /ConfigFile '' ] /Services [A [D /Name 'DriveService' /Profile 'SP\Drive' ]
        [D /Name 'UnitService' /Profile 'SP\Unit' ] [D /Name 'ModuleService' /Profile 'SP\Module' ] ] ]
    /Lonely [D /DeviceType 'Offline' /Services [A [D /Name 'DriveService' /Profile 'SP\Drive' ] ] ]
  ] ]
  /SP [D
    /Module [D /Name 'ModuleService' ]
    /Drive [D /Name 'DriveService' /Caption 'Drive' ]
    /Unit [D /Name 'UnitService' /Caption 'Units' ]
  ]
])";

class UnitsServiceTest : public devices::testing::DevicesTest {
protected:
    UnitsServiceTest() : manager_(device_config_) {
        script::Ref<script::TSLObject> root = script::DecodeText(kUnitsConfig);
        auto& parsed = *script::Cast<script::TSLDictionary>(root.get());
        for (int32_t i = 0; i < parsed.GetCount(); ++i)
            config_.Root().SetObjWithName(parsed.GetNameAtIndex(i), parsed.GetObjAtIndex(i));
        modules::RegisterModuleServices(manager_);
        RegisterUnitServices(manager_);
        std::filesystem::create_directories(dir_.Path() / "Firmware");
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        configuration_ui_entry_.emplace(platform::Provide<modules::TConfigurationUI>(windows_));
        module_environment_.emplace(modules::TModuleEnvironment{
            "Tarvik", dir_.Path().string() + "/", (dir_.Path() / "LOG" / "").string(), nullptr, [] { return "English"; }});
    }
    ~UnitsServiceTest() override {
        module_environment_.reset();
        configuration_ui_entry_.reset();
        ui_entry_.reset();
    }

    // A module: its description file below Firmware, named after its tree, in module order.
    void AddDescription(const std::string& tree_name, const std::string& text) {
        dir_.Write("Firmware/" + tree_name + ".IN2", text);
        trees_.push_back(tree_name);
    }

    // Creates an offline device over a configuration file naming the modules, and runs its start
    // to the end.
    devices::TDevice& StartDevice(const std::string& name, const std::string& profile) {
        std::string info = "/Type 'Tarvik configuration' /Version 3 /Trees [A ";
        for (const std::string& tree : trees_) info += "[D /TreeLevel 0 /TreeName '" + tree + "' ] ";
        dir_.Write(name + ".tkc", "[D /Info [D " + info + "] ] /Items [A ] ]");
        devices::TDevice& d = manager_.CreateDevice(name, profile);
        d.SetVariable("ConfigFile", dir_ / (name + ".tkc"));
        d.CreateServices();
        RunSequence(d, &devices::TDevice::StartupServices);
        return d;
    }
    void RunSequence(devices::TDevice& d, void (devices::TDevice::*sequence)(devices::TDevice::CompletionEvent)) {
        bool done = false;
        (d.*sequence)([&done](devices::TDevice&) { done = true; });
        RunIdle();
        ASSERT_TRUE(done);
    }
    // The modules' descriptions, in module order.
    static std::vector<const script::TSLDictionary*> Descriptions(devices::TDevice& d) {
        std::vector<const script::TSLDictionary*> descriptions;
        const modules::TModuleService& m = *modules::FindModuleService(d);
        for (int i = 0; i < m.ModuleCount(); ++i) descriptions.push_back(m.Module(i).Description.get());
        return descriptions;
    }

    tarvik::testing::TempDir dir_;
    std::vector<std::string> trees_;
    platform::THeadlessUI ui_;
    modules::THeadlessConfigurationUI windows_;
    app::TProgramRegistry config_;
    app::TRegistryDeviceConfiguration device_config_{config_};
    devices::TDeviceManager manager_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> ui_entry_;
    std::optional<platform::TContextEntry> configuration_ui_entry_;
    std::optional<platform::TContextValue<modules::TModuleEnvironment>> module_environment_;
};

}  // namespace tarvik::units::testing
