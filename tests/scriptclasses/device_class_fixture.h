// Fixture for the device script classes: the Talk fixture (tarvik-sim on COM1 through the Talk
// server) with the module, unit, drive and loader services over the shipped descriptions, the
// Talk interface factory, the classes announced, and scripts run as script tasks on the test's
// main scheduler until they end.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "devices/subsystem.h"
#include "loader/loader_service.h"
#include "loader/subsystem.h"
#include "modules/headless_configuration_ui.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "modules/subsystem.h"
#include "params/parameter_manager.h"
#include "params/parameter_service.h"
#include "params/subsystem.h"
#include "platform/app_context.h"
#include "ui/headless_loader_dialog.h"
#include "script/builtins/builtin_table.h"
#include "script/storage/storage_manager.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/script_classes.h"
#include "scripttasks/script_task.h"
#include "scripttasks/task_factory.h"
#include "talk/talk_interface_factory.h"
#include "talk/talk_fixture.h"
#include "units/register_units.h"

namespace tarvik::scriptclasses::testing {

class DeviceClassTest : public talk::testing::TalkTest {
protected:
    DeviceClassTest() {
        // The application's rows these classes need; the Talk kinds come with the base fixture,
        // and the unit kinds without a unit manager, so that values stay unscaled.
        subsystems_ = std::make_unique<devices::TSubsystems>(*manager_);
        subsystems_->StartAll(std::array{&modules::kSubsystem, &params::kSubsystem, &loader::kSubsystem});
        units::RegisterUnitServices(*manager_);
        // The parameter service connects its script objects in a script task.
        scripttasks::AnnounceScriptTasks(script::CurrentStorageManager());
        configuration_ui_entry_.emplace(platform::Provide<modules::TConfigurationUI>(windows_));
        module_environment_.emplace(modules::TModuleEnvironment{"Tarvik", std::string(TARVIK_DATA_DIR) + "/", (dir_ / "").string(), nullptr, {}});
        ui::SetLoaderDialogFactory([this] {
            auto dialog = std::make_unique<ui::THeadlessLoaderDialog>();
            dialogs_.push_back(dialog.get());
            return dialog;
        });
        factory_ = std::make_unique<talk::TTalkInterfaceFactoryImplementation>(*manager_);
        device_manager_entry_.emplace(platform::Provide<devices::TDeviceManager>(*manager_));
        talk_server_entry_.emplace(platform::Provide<links::TTalkServer>(*server_));
        AnnounceScriptClasses();
    }
    ~DeviceClassTest() override {
        script::TRefObjManager::Instance().ReleasePool();
        talk_server_entry_.reset();
        device_manager_entry_.reset();
        factory_.reset();
        manager_.reset();
        subsystems_.reset();
        ui::SetLoaderDialogFactory(nullptr);
        module_environment_.reset();
        configuration_ui_entry_.reset();
    }

    // Logs device "BOX1" in to a simulator started with these arguments and model, whose
    // parameters come from the shipped descriptions.
    devices::TDevice& Login(std::vector<std::string> args = {}, const std::string& model = {}) {
        args.insert(args.end(), {"--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware"});
        StartSim(std::move(args), model);
        devices::TDevice& d = Online("BOX1", {{"PortName", "COM1"}});
        StartDevice(d);
        EXPECT_TRUE(Talk(d).Online()) << Talk(d).ErrorText();
        return d;
    }

    // Runs text as a script to its end: the operand stack in the notation, or "error: " and
    // the runtime error's message without its position. The task goes afterwards, and with it
    // the script's objects.
    std::string Run(const std::string& text) { return RunDeletingDevice(text, nullptr); }

    // As Run; once the script waits, the device is deleted (when given), as a failed login
    // deletes it.
    std::string RunDeletingDevice(const std::string& text, devices::TDevice* device) {
        if (!device) return RunWhileWaiting(text, nullptr);
        return RunWhileWaiting(text, [&] { manager_->DeleteDevice(device); });
    }

    // As Run; once the script waits, `meanwhile` runs (when given) and the script goes on.
    std::string RunWhileWaiting(const std::string& text, const std::function<void()>& meanwhile) {
        auto task = std::make_unique<scripttasks::TScriptTask>();
        script::Ref<script::TSLObject> root = script::DecodeText("[B " + text + " ]");
        task->SetBlock(script::Cast<script::TSLBlock>(root.get()));
        task->SetContext(script::CreateContext().get());
        task->Start();
        if (meanwhile) {
            RunUntil([&] { return task->GetContext()->GetState() == script::TContextState::Waiting || !task->IsActive(); });
            EXPECT_TRUE(task->IsActive()) << "the script did not wait";
            meanwhile();
        }
        RunUntil([&] { return !task->IsActive(); });
        std::string outcome;
        if (!task->GetError()) {
            outcome = script::CurrentStorageManager().EncodeToString(&task->GetContext()->OperandStack());
            while (!outcome.empty() && outcome.back() == ' ') outcome.pop_back();
        } else {
            const std::string message = task->GetMessage();
            const std::string marker = "Runtime error: ";
            const size_t at = message.find(marker);
            outcome = "error: " + (at == std::string::npos ? message : message.substr(at + marker.size()));
        }
        task.reset();
        script::TRefObjManager::Instance().ReleasePool();
        return outcome;
    }

    modules::THeadlessConfigurationUI windows_;
    std::vector<ui::THeadlessLoaderDialog*> dialogs_;
    std::unique_ptr<talk::TTalkInterfaceFactoryImplementation> factory_;
    std::unique_ptr<devices::TSubsystems> subsystems_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> configuration_ui_entry_;
    std::optional<platform::TContextValue<modules::TModuleEnvironment>> module_environment_;
    std::optional<platform::TContextEntry> device_manager_entry_;
    std::optional<platform::TContextEntry> talk_server_entry_;
};

}  // namespace tarvik::scriptclasses::testing
