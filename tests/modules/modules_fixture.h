// Test fixture for the module service: a fake clock, the runtime and a main scheduler driven by
// the test, a program directory in a temporary folder (Firmware, LOG), a main configuration with
// an offline and an online profile, a device manager with the module service (and a stand-in
// status service), and headless windows that record what they showed.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/device_configuration.h"
#include "app/language_manager.h"
#include "app/program_registry.h"
#include "devices/device_manager.h"
#include "modules/firmware_status.h"
#include "modules/headless_configuration_ui.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"
#include "script/notation/notation.h"
#include "support/fake_runtime.h"
#include "support/fake_status_service.h"
#include "support/temp_dir.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_process.h"

namespace tarvik::modules::testing {

// The "StatusService" a later library brings, as far as the module service asks it.
using tarvik::testing::FakeStatusService;

// The "ParameterService" as the module service asks it: texts and values by UPID.
class FakeParameterService final : public devices::TDeviceService {
public:
    using TDeviceService::TDeviceService;
    // Start and Stop change the state before they return and leave the bool argument as it came,
    // so a device's startup sees this service as started with nothing left to wait for.
    void Start(bool&) override { SetState(devices::TServiceState::Started); }
    void Stop(bool&) override { SetState(devices::TServiceState::Stopped); }
    void Kill() override {}
    // GetInfo compares the asked name with each key in the table. On a match it sets value and
    // handled; with no match it leaves both untouched, so the caller sees the request as
    // unhandled. For example, "ParameterValue:8" answers "4000", which a save writes as
    // ControllerType. "ParameterValue:1" answers text that is not a number, and
    // "ParameterText:3269" answers an empty string.
    void GetInfo(const std::string& name, std::string& value, bool& handled) override {
        static const std::pair<const char*, const char*> kAnswers[] = {
            {"ParameterText:1020", "TK40-SIM"},        {"ParameterValue:8", "4000"},
            {"ParameterValue:1", "not a number"},      {"ParameterText:1070", "OS_TK40_V2S4"},
            {"ParameterText:1120", "MC_TK40_V3S2"},    {"ParameterText:1180", "IF_TK40_V1S1"},
            {"ParameterText:1240", "APP_TK40_V1S0"},   {"ParameterText:3264", "user"},
            {"ParameterText:3269", ""},                {"ParameterText:1060", "TK40 V3.2.0 "},
        };
        // The loop does not stop at the first match, but the keys are all distinct, so at most one
        // entry sets value.
        for (const auto& [key, answer] : kAnswers)
            if (name == key) {
                value = answer;
                handled = true;
            }
    }
};

// FakeRuntime supplies the fake clock (clock_), the scheduler (scheduler_), the captured debug
// lines (lines_) and RunIdle, which the helpers below use to drive asynchronous starts and
// operations to their end.
class ModulesTest : public ::testing::Test, public tarvik::testing::FakeRuntime {
protected:
    // The profiles are Offline, OfflineWithStatus, OfflineWithParameters, Online and Nothing. Each
    // one lists ModuleService, so Modules() always finds one. Nothing uses the device type
    // 'Gadget', which the module service does not accept. The offline ConfigFile starts empty and
    // is set per device by Offline(). The Profile paths point into ServiceProfiles below.
    static constexpr const char* kConfig = R"(
[D
  /Devices [D /Profiles [D
    /Offline [D /DeviceType 'Offline' /DevVars [D /ConfigFile '' ]
      /Services [A [D /Name 'ModuleService' /Profile 'ServiceProfiles\ModuleService' ] ] ]
    /OfflineWithStatus [D /DeviceType 'Offline' /DevVars [D /ConfigFile '' ]
      /Services [A [D /Name 'ModuleService' /Profile 'ServiceProfiles\ModuleService' ]
                   [D /Name 'StatusService' /Profile 'ServiceProfiles\StatusService' ] ] ]
    /OfflineWithParameters [D /DeviceType 'Offline' /DevVars [D /ConfigFile '' ]
      /Services [A [D /Name 'ModuleService' /Profile 'ServiceProfiles\ModuleService' ]
                   [D /Name 'ParameterService' /Profile 'ServiceProfiles\ParameterService' ] ] ]
    /Online [D /DeviceType 'Online' /DevVars [D /PortName 'COM1' /UserName 'USER' /Password '' /LoginData '' ]
      /Services [A [D /Name 'TalkService' /Profile 'ServiceProfiles\TalkService' ]
                   [D /Name 'ModuleService' /Profile 'ServiceProfiles\ModuleService' ] ] ]
    /Nothing [D /DeviceType 'Gadget' /Services [A [D /Name 'ModuleService' /Profile 'ServiceProfiles\ModuleService' ] ] ]
  ] ]
  /ServiceProfiles [D
    /ModuleService [D /Name 'ModuleService' ]
    /StatusService [D /Name 'StatusService' ]
    /ParameterService [D /Name 'ParameterService' ]
    /TalkService [D /Name 'TalkService' ]
  ]
])";

    // The order matters. The UI entries go into the application context first. The configuration
    // is then copied into the registry before the manager is built over device_config_. The
    // service classes are registered under the same names the profiles use. The language table is
    // loaded before the environment that points at it.
    ModulesTest() {
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        configuration_ui_entry_.emplace(platform::Provide<modules::TConfigurationUI>(windows_));
        // Cast assumes the decoded text is a dictionary, which kConfig's outer [D ... ] ensures.
        script::Ref<script::TSLObject> root = script::DecodeText(kConfig);
        auto& parsed = *script::Cast<script::TSLDictionary>(root.get());
        // Each top-level entry (Devices and ServiceProfiles) is copied into the registry root
        // under its own name.
        for (int32_t i = 0; i < parsed.GetCount(); ++i)
            config_.Root().SetObjWithName(parsed.GetNameAtIndex(i), parsed.GetObjAtIndex(i));
        manager_ = std::make_unique<devices::TDeviceManager>(device_config_);
        RegisterModuleServices(*manager_);
        talk::RegisterTalkServices(*manager_);
        manager_->RegisterDeviceService("StatusService", devices::ServiceClassOf<FakeStatusService>());
        manager_->RegisterDeviceService("ParameterService", devices::ServiceClassOf<FakeParameterService>());
        std::filesystem::create_directories(dir_.Path() / "Firmware");
        std::filesystem::create_directories(dir_.Path() / "LOG");
        // These keys give the English texts the tests compare against, such as "stop first?" for
        // StopBeforeDownload. In the warnings text, the <BR> and %s are later seen as "\r" and the
        // log file name.
        dir_.Write("Language.csv",
                   "FileType,LanguageDefFile\nFormatVersion,1\nKey,Comment,Language:English\n"
                   "ImportWarningNewerFirmwareOnline,,newer online?\nImportWarningNewerFirmwareOffline,,newer offline?\n"
                   "StopBeforeDownload,,stop first?\nImportSuccessfully,,loaded.\n"
                   "ImportSuccessfullyWithWarnings,,loaded with warnings<BR>see %s\nShowLogFile,,Show Log File\n");
        languages_.Load(dir_ / "Language.csv", "Tarvik");
        // This home page is what the "Please update Tarvik from …" texts end with.
        talk::SetHomePage("www.example.com");
        // Both folder paths end in a separator, so the service can append file names to them
        // directly. The language function always answers "English", the only language column in
        // the table.
        module_environment_.emplace(TModuleEnvironment{"Tarvik", dir_.Path().string() + "/",
                                                       (dir_.Path() / "LOG" / "").string(), &languages_,
                                                       [] { return "English"; }});
    }
    // Members are destroyed in reverse order of declaration, so the optionals declared after
    // manager_ would go first while devices still exist. The explicit resets take the manager down
    // first, then the context entries in the reverse order of registration.
    ~ModulesTest() override {
        manager_.reset();
        module_environment_.reset();
        configuration_ui_entry_.reset();
        ui_entry_.reset();
    }

    // Moves fake time and runs what its timers woke.
    void Advance(uint64_t ms) {
        FakeRuntime::Advance(ms);
        // Timers that fired only queue their work; RunIdle runs it, so callers see the effects at
        // once.
        RunIdle();
    }
    // Whether a debug log line contains text.
    bool LoggedWith(std::string_view text) const {
        // The match is a plain substring search over every captured line, so a prefix such as
        // "couldn't load module 'X' (" matches any reason that follows it.
        for (const auto& l : lines_.lines)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // A description file below Firmware (folders created).
    void Describe(const std::string& relative, const std::string& text = "[D /ModuleInfo [D /TreeLevel 1 ] ]") {
        // The parent folders are created first, because dir_.Write is only given the relative path
        // with forward slashes.
        const std::filesystem::path path = dir_.Path() / "Firmware" / relative;
        std::filesystem::create_directories(path.parent_path());
        dir_.Write("Firmware/" + relative, text);
    }
    // A configuration file with this Info body (inside [D ... ]) and these items.
    std::string Configuration(const std::string& name, const std::string& info, const std::string& items = "") {
        // The file goes directly under the temporary folder, and the full path is returned for use
        // as ConfigFile or a save target.
        dir_.Write(name, "[D /Info [D " + info + " ] /Items [A " + items + " ] ]");
        return dir_ / name;
    }
    // For example, Trees({"A"}) gives "/Trees [A [D /TreeLevel 1 /TreeName 'A' ] ]".
    static std::string Trees(const std::vector<std::string>& names) {
        std::string text = "/Trees [A ";
        for (const auto& n : names) text += "[D /TreeLevel 1 /TreeName '" + n + "' ] ";
        return text + "]";
    }

    // An offline device over `file`, started; its module service.
    devices::TDevice& Offline(const std::string& file, const std::string& profile = "Offline") {
        // boxes_ is incremented before use, so devices are named BOX1, BOX2 and so on, and one
        // test can create several.
        devices::TDevice& d = manager_->CreateDevice("BOX" + std::to_string(++boxes_), profile);
        // ConfigFile has to be set before the services are created and started, because the module
        // service reads it during startup.
        d.SetVariable("ConfigFile", file);
        d.CreateServices();
        bool done = false;
        // The callback also runs when the start ends in an error, which is why tests that expect
        // Error still pass through this helper.
        d.StartupServices([&](devices::TDevice&) { done = true; });
        RunIdle();
        EXPECT_TRUE(done);
        return d;
    }
    // This dereferences without a check; every profile in kConfig includes ModuleService.
    static TModuleService& Modules(devices::TDevice& d) { return *FindModuleService(d); }

    platform::THeadlessUI ui_;
    THeadlessConfigurationUI windows_;
    tarvik::testing::TempDir dir_;
    app::TLanguageManager languages_;
    app::TProgramRegistry config_;
    // device_config_ is declared after config_, so it is built over a registry that already
    // exists.
    app::TRegistryDeviceConfiguration device_config_{config_};
    std::unique_ptr<devices::TDeviceManager> manager_;
    int boxes_ = 0;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> ui_entry_;
    std::optional<platform::TContextEntry> configuration_ui_entry_;
    std::optional<platform::TContextValue<modules::TModuleEnvironment>> module_environment_;
};

}  // namespace tarvik::modules::testing
