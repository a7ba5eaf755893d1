// Test fixture for the parameter service: the Talk fixture (tarvik-sim on COM1 through the Talk
// server, answering from the shipped module descriptions) with the module, unit and parameter
// services and the parameter types registered, script tasks announced, a stand-in status
// service, a scripted client that runs one procedure, and offline devices over descriptions
// written to the test's folder.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "devices/device.h"
#include "modules/headless_configuration_ui.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "platform/app_context.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/task_factory.h"
#include "support/fake_status_service.h"
#include "support/temp_dir.h"
#include "talk/talk_fixture.h"
#include "units/register_units.h"

namespace tarvik::params::testing {

using tarvik::testing::FakeStatusService;

// Runs one procedure: prepares it, selects the parameters, executes, and is continued by the
// service's notification.
class TProcedureClient {
public:
    enum class Kind { Update, Modify };

    explicit TProcedureClient(TParameterService& service) : service_(service) {
        client_.OnNotify = [this](devices::TServiceClient& c, devices::TDeviceService*) {
            ++notified;
            if (waiting_) {
                waiting_ = false;
                c.Continue();
            }
        };
        client_.Connect(service.Provider());
    }

    // Starts the procedure over `parameters` at the next serve; `done` holds once it ended.
    void Run(Kind kind, std::vector<TParameter*> parameters, bool invalidate = false) {
        done = false;
        step_ = 0;
        client_.OnServe = [this, kind, parameters, invalidate](devices::TServiceClient& c) {
            if (step_++ == 0) {
                if (kind == Kind::Update) service_.PrepareUpdate(&c);
                else service_.PrepareModify(&c);
                for (TParameter* p : parameters) {
                    if (invalidate) p->Invalidate(&c);
                    if (kind == Kind::Update) p->Update(&c);
                    else p->Modify(&c);
                }
                waiting_ = true;
                c.Wait(0x7FFFFFFF);
                if (kind == Kind::Update) service_.ExecuteUpdate(&c);
                else service_.ExecuteModify(&c);
                return;
            }
            c.UpdateRequest();
            c.Release();
            done = true;
        };
        client_.Request();
    }
    devices::TServiceClient& Client() noexcept { return client_; }

    bool done = false;
    int notified = 0;

private:
    TParameterService& service_;
    devices::TServiceClient client_;
    int step_ = 0;
    bool waiting_ = false;
};

class ParamServiceTest : public talk::testing::TalkTest {
protected:
    ParamServiceTest() {
        modules::RegisterModuleServices(*manager_);
        units::RegisterUnitServices(*manager_);
        RegisterParameterServices(*manager_);
        manager_->RegisterDeviceService("StatusService", devices::ServiceClassOf<FakeStatusService>());
        RegisterParameterTypes(types_);
        parameter_manager_entry_.emplace(platform::Provide<params::TParameterManager>(types_));
        configuration_ui_entry_.emplace(platform::Provide<modules::TConfigurationUI>(windows_));
        scripttasks::AnnounceScriptTasks(script::CurrentStorageManager());
        UseFirmware(TARVIK_DATA_DIR);
    }
    ~ParamServiceTest() override {
        manager_.reset();
        module_environment_.reset();
        configuration_ui_entry_.reset();
        parameter_manager_entry_.reset();
    }

    // The program directory whose Firmware folder holds the descriptions.
    void UseFirmware(const std::string& program_dir) {
        program_dir_ = program_dir;
        module_environment_.emplace(modules::TModuleEnvironment{"Tarvik", program_dir + "/", (folder_.Path() / "").string(), nullptr, {}});
    }

    // A device of the shipped online profile logged in to tarvik-sim started with `faults`; with
    // `status`, a stand-in status service beside its services.
    TParameterService& Login(const std::string& faults = {}, bool status = false) {
        std::vector<std::string> args = {"--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware"};
        if (!faults.empty()) args.insert(args.end(), {"--faults", faults});
        StartSim(args);
        devices::TDevice& d = Online("BOX1", {{"PortName", "COM1"}});
        if (status) AddStatusService(d);
        StartDevice(d);
        device_ = &d;
        TParameterService* s = FindParameterService(d);
        EXPECT_NE(s, nullptr);
        return *s;
    }
    FakeStatusService& AddStatusService(devices::TDevice& d) {
        // The shipped profiles name the service, and the stand-in is registered as its kind.
        if (auto* present = dynamic_cast<FakeStatusService*>(d.FindService("StatusService"))) return *present;
        script::Ref<script::TSLObject> profile = script::DecodeText("[D /Name 'StatusService' ]");
        return dynamic_cast<FakeStatusService&>(d.CreateService("StatusService", *script::Cast<script::TSLDictionary>(profile.get())));
    }
    FakeStatusService& Status() { return dynamic_cast<FakeStatusService&>(device_->GetService("StatusService")); }

    // An offline device over these module descriptions (tree name and text), written below the
    // test's Firmware folder; its parameter service once started.
    TParameterService& Offline(const std::vector<std::pair<std::string, std::string>>& descriptions) {
        std::string trees;
        for (const auto& [name, text] : descriptions) {
            std::filesystem::create_directories(folder_.Path() / "Firmware");
            folder_.Write("Firmware/" + name + ".IN2", text);
            trees += "[D /TreeLevel 1 /TreeName '" + name + "' ] ";
        }
        folder_.Write("c.tkc", "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A " + trees +
                                   "] /FirmwareRelease 'TK40 V3.2.0' ] /Items [A ] ]");
        UseFirmware(folder_.Path().string());
        devices::TDevice& d = manager_->CreateDevice("BOX" + std::to_string(++boxes_), "TarvikOffline");
        d.SetVariable("ConfigFile", (folder_.Path() / "c.tkc").string());
        d.CreateServices();
        StartDevice(d);
        device_ = &d;
        TParameterService* s = FindParameterService(d);
        EXPECT_NE(s, nullptr);
        return *s;
    }

    // Runs one procedure to its end.
    void RunProcedure(TParameterService& s, TProcedureClient::Kind kind, std::vector<TParameter*> parameters,
                      bool invalidate = false) {
        TProcedureClient client(s);
        client.Run(kind, std::move(parameters), invalidate);
        RunUntil([&] { return client.done; });
        EXPECT_EQ(client.notified, 1);
        EXPECT_EQ(s.Procedure(), TParameterProcedure::Idle);
    }
    void Read(TParameterService& s, std::vector<TParameter*> parameters) {
        RunProcedure(s, TProcedureClient::Kind::Update, std::move(parameters), true);
    }
    void Write(TParameterService& s, std::vector<TParameter*> parameters) {
        RunProcedure(s, TProcedureClient::Kind::Modify, std::move(parameters));
    }

    // The parameter requests the simulator received (command 88 or 89), as text.
    std::vector<std::string> ParameterRequests(const char* command) {
        std::vector<std::string> found;
        for (const std::string& line : Sent())
            if (line.rfind(command, 0) == 0) found.push_back(line);
        return found;
    }
    static std::string Text(TParameter& p, TUnitSystem system = TUnitSystem::SI,
                            values::TValueFormat format = values::TValueFormat::Scaled) {
        values::TValueText text;
        p.GetValueText(text, system, format);
        return text.unit.empty() ? text.value : text.value + " " + text.unit;
    }

    TParameterManager types_;
    modules::THeadlessConfigurationUI windows_;
    tarvik::testing::TempDir folder_;
    std::string program_dir_;
    devices::TDevice* device_ = nullptr;
    int boxes_ = 0;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> parameter_manager_entry_;
    std::optional<platform::TContextEntry> configuration_ui_entry_;
    std::optional<platform::TContextValue<modules::TModuleEnvironment>> module_environment_;
};

}  // namespace tarvik::params::testing
