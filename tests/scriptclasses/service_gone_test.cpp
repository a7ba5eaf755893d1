// The classes whose methods wait for a device's service, against tarvik-sim: a device deleted
// while a method waits ends the wait with the class's message, so the script goes on or ends.
#include "device_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

using ServiceGoneTest = DeviceClassTest;

// The device goes in the first turn after the one in which the script began to wait, so every
// answer to what the script sent comes after it.
TEST_F(ServiceGoneTest, EveryWaitEndsWithTheClassMessageWhenTheDeviceGoes) {
    struct Case {
        const char* script;
        const char* error;
    };
    const Case cases[] = {
        {"'BOX1' TalkInterface /t exch def 4096 t.ReadMemory",
         "TTalkScriptObject.ReadMemory: the Talk service of 'BOX1' is gone"},
        {"'BOX1' BlockReader /r exch def 4096 8 r.ReadBlock", "TTalkBlockReader.ReadBlock: the Talk service of 'BOX1' is gone"},
        {"'BOX1' BlockWriter /w exch def 4096 '00000000' #0 w.WriteBlock",
         "TTalkBlockWriter.WriteBlock: the Talk service of 'BOX1' is gone"},
        {"LoaderService /l exch def 'BOX1' l.Connect 4096 16 l.ReadMemory",
         "TLoaderScriptObject.ReadMemory: the loader service of 'BOX1' is gone"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        devices::TDevice& device = Login();
        EXPECT_EQ(RunDeletingDevice(c.script, &device), std::string("error: ") + c.error);
        TearDownServer();
    }
}

// A PrepareUpdate waiting behind another client's turn at the parameter service fails when the
// device goes, instead of waiting for a turn that never comes.
TEST_F(ServiceGoneTest, AParameterRequestWaitingForItsTurnFails) {
    devices::TDevice& device = Login();
    params::TParameterService* service = params::FindParameterService(device);
    ASSERT_NE(service, nullptr);
    devices::TServiceClient holder;
    holder.OnServe = [](devices::TServiceClient& c) { c.Wait(runtime::kNoTimeout); };
    holder.Connect(service->Provider());
    holder.Request();
    RunUntil([&] { return service->Provider().State() == devices::TServiceProvider::TState::Waiting; });
    EXPECT_EQ(RunDeletingDevice("ParameterService /p exch def 'BOX1' p.Connect p.PrepareUpdate", &device),
              "error: TParameterServiceScriptObject.PrepareUpdate: the parameter service of 'BOX1' is gone");
    EXPECT_FALSE(holder.IsConnected());
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
