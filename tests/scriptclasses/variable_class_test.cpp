// "VariableService" in process against tarvik-sim: what a script waiting for its turn at the
// variable service learns when the device or its item goes away meanwhile.
#include "device_class_fixture.h"
#include <optional>

#include "platform/app_context.h"
#include "variables/variable_manager.h"
#include "variables/variable_service.h"

namespace tarvik::scriptclasses::testing {
namespace {

class VariableClassTest : public DeviceClassTest {
protected:
    VariableClassTest() {
        variables::RegisterVariableServices(*manager_);
        variables::RegisterVariableClasses(variables_);
        variable_manager_entry_.emplace(platform::Provide<variables::TVariableManager>(variables_));
    }
    ~VariableClassTest() override {
        task_.reset();
        manager_.reset();
        variable_manager_entry_.reset();
    }

    // The device's running variable service, whose turn another client holds until released.
    variables::TVariableService& HeldService(devices::TDevice& device) {
        variables::TVariableService* service = variables::FindVariableService(device);
        EXPECT_NE(service, nullptr);
        RunUntil([&] { return service->State() == devices::TServiceState::Started; });
        holder_.OnServe = [](devices::TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
        holder_.Connect(service->Provider());
        holder_.Request();
        RunUntil([&] { return service->Provider().State() == devices::TServiceProvider::TState::Waiting; });
        return *service;
    }
    // Starts the script and runs until its request waits in the service's queue.
    void StartQueued(variables::TVariableService& service, const std::string& text) {
        task_ = std::make_unique<scripttasks::TScriptTask>();
        script::Ref<script::TSLObject> root = script::DecodeText(text);
        task_->SetBlock(script::Cast<script::TSLBlock>(root.get()));
        task_->SetContext(script::CreateContext().get());
        task_->Start();
        RunUntil([&] { return service.Provider().QueueLength() == 1; });
        ASSERT_TRUE(task_->IsActive());
    }
    std::string Ended() {
        RunUntil([&] { return !task_->IsActive(); });
        EXPECT_TRUE(task_->GetError());
        return task_->GetMessage();
    }

    variables::TVariableManager variables_;
    devices::TServiceClient holder_;
    std::unique_ptr<scripttasks::TScriptTask> task_;
    // Taken out of the application context before what it names goes.
    std::optional<platform::TContextEntry> variable_manager_entry_;
};

// A Read queued behind another client's turn when the device is deleted ends with an error
// naming the device, instead of waiting for a turn that never comes.
TEST_F(VariableClassTest, AReadWaitingForItsTurnFailsWhenTheDeviceIsDeleted) {
    devices::TDevice& device = Login();
    variables::TVariableService& service = HeldService(device);
    StartQueued(service, "[B VariableService /v exch def 'BOX1' v.Connect 6007 v.Read ]");
    manager_->DeleteDevice(&device);
    const std::string message = Ended();
    EXPECT_NE(message.find("TVariableScriptObject.Read: the variable service of 'BOX1' is gone"), std::string::npos)
        << message;
    EXPECT_FALSE(holder_.IsConnected());
}

// The service keeps the queued request and leaves out an item freed before its turn (the
// sanitizer run shows any touch of it); the script learns that its item is gone.
TEST_F(VariableClassTest, AWriteWhoseSectionIsDeletedBeforeItsTurnFailsWithNotFound) {
    devices::TDevice& device = Login();
    variables::TVariableService& service = HeldService(device);
    StartQueued(service, "[B VariableService /v exch def 'BOX1' v.Connect 'Mine' 'Word' '0100' 'UInt16' v.AddItem "
                         "'Word' '7' v.Write ]");
    const uint64_t cycles = service.CyclesSent();
    service.DeleteDir("Mine");
    holder_.Release();
    const std::string message = Ended();
    EXPECT_NE(message.find("TVariableScriptObject.Write: variable 'Word' not found"), std::string::npos) << message;
    EXPECT_EQ(service.CyclesSent(), cycles) << "nothing of the freed item went to the controller";
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
