// The classes whose methods wait for a device's service, against tarvik-sim: a device deleted
// while a method waits ends the wait with the class's message, so the script goes on or ends.
#include "device_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

struct GoneCase {
    const char* name;
    // The simulator's faults: an answer slow enough to come only after the device went.
    const char* faults;
    const char* script;
    const char* error;
};

using ServiceGoneTest = DeviceClassTest;

TEST_F(ServiceGoneTest, EveryWaitEndsWithTheClassMessageWhenTheDeviceGoes) {
    const GoneCase cases[] = {
        {"Talk interface", "busy=10:1,busygap=1500", "'BOX1' TalkInterface /t exch def 4096 t.ReadMemory",
         "TTalkScriptObject.ReadMemory: the Talk service of 'BOX1' is gone"},
        {"block reader", "busy=30:1,busygap=300", "'BOX1' BlockReader /r exch def 4096 8 r.ReadBlock",
         "TTalkBlockReader.ReadBlock: the Talk service of 'BOX1' is gone"},
        {"block writer", "busy=31:1,busygap=1500", "'BOX1' BlockWriter /w exch def 4096 '00000000' #0 w.WriteBlock",
         "TTalkBlockWriter.WriteBlock: the Talk service of 'BOX1' is gone"},
        {"loader", "", "LoaderService /l exch def 'BOX1' l.Connect 4096 16 l.ReadMemory",
         "TLoaderScriptObject.ReadMemory: the loader service of 'BOX1' is gone"},
    };
    for (const GoneCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> faults;
        if (*c.faults) faults = {"--faults", c.faults};
        devices::TDevice& device = Login(faults);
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
