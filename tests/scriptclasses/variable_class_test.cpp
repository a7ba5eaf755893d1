// "VariableService" in process against tarvik-sim: what a script waiting for its turn at the
// variable service learns when the device goes away meanwhile.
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
        manager_.reset();
        variable_manager_entry_.reset();
    }
    variables::TVariableManager variables_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> variable_manager_entry_;
};

// A Read queued behind another client's turn when the device is deleted ends with an error
// naming the device, instead of waiting for a turn that never comes.
TEST_F(VariableClassTest, AReadWaitingForItsTurnFailsWhenTheDeviceIsDeleted) {
    devices::TDevice& device = Login();
    variables::TVariableService* service = variables::FindVariableService(device);
    ASSERT_NE(service, nullptr);
    RunUntil([&] { return service->State() == devices::TServiceState::Started; });
    // Another client holds the service's turn.
    devices::TServiceClient holder;
    holder.OnServe = [](devices::TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
    holder.Connect(service->Provider());
    holder.Request();
    RunUntil([&] { return service->Provider().State() == devices::TServiceProvider::TState::Waiting; });

    auto task = std::make_unique<scripttasks::TScriptTask>();
    script::Ref<script::TSLObject> root =
        script::DecodeText("[B VariableService /v exch def 'BOX1' v.Connect 6007 v.Read ]");
    task->SetBlock(script::Cast<script::TSLBlock>(root.get()));
    task->SetContext(script::CreateContext().get());
    task->Start();
    RunUntil([&] { return service->Provider().QueueLength() == 1; });
    ASSERT_TRUE(task->IsActive());
    manager_->DeleteDevice(&device);
    RunUntil([&] { return !task->IsActive(); });
    EXPECT_TRUE(task->GetError());
    EXPECT_NE(task->GetMessage().find("TVariableScriptObject.Read: the variable service of 'BOX1' is gone"),
              std::string::npos)
        << task->GetMessage();
    EXPECT_FALSE(holder.IsConnected());
    task.reset();
    script::TRefObjManager::Instance().ReleasePool();
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
