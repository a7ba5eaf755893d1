// Devices: creation from profiles, the start passes in every order of dependencies, failing and
// erroring services, the stop and offline passes, variables and the device's errors.
#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/test_support.h"
#include "device_fixture.h"

namespace tarvik::devices {
namespace {

using testing::DeviceTest;
using testing::TFakeService;
using S = TServiceState;

// The message of the failure f raises.
const auto ErrorOf = ::tarvik::testing::MessageOf;

// Each case builds a fresh Box1 from the listed services and starts it. It then checks the device
// state, each service's state and optionally one logged line. Per the cases, a failing status or
// parameter service only puts itself in Error. A throwing talk service or an erroring module
// service puts the whole device in Error, and a service never tried stays Stopped.
TEST_F(DeviceTest, StartPasses) {
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> services;
        TDeviceState device;
        std::vector<S> states;  // in profile order
        // The log check is skipped for nullptr.
        const char* logged;     // a line the start must log, or nullptr
    };
    const Case cases[] = {
        {"parameters listed before what they need",
         {{"ParameterService", "Parameter"}, {"ModuleService", "Module"}, {"UnitService", "Unit"}, {"TalkService", "Talk"}},
         TDeviceState::Started, {S::Started, S::Started, S::Started, S::Started}, nullptr},
        {"no services", {}, TDeviceState::Started, {}, nullptr},
        {"a service that forces its error state",
         {{"TalkService", "Talk"}, {"StatusService", "ErrorStatus"}, {"ModuleService", "Module"}},
         TDeviceState::Started, {S::Started, S::Error, S::Started}, nullptr},
        {"a service whose Start throws",
         {{"StatusService", "ThrowingStatus"}, {"ModuleService", "Module"}, {"TalkService", "Talk"}},
         TDeviceState::Started, {S::Error, S::Started, S::Started}, "[0002] ***ERROR: TFakeService.Start: no controller"},
        {"a required service missing",
         {{"TalkService", "Talk"}, {"ParameterService", "Parameter"}},
         TDeviceState::Started, {S::Started, S::Error},
         "[0002] ***ERROR: Service ParameterService requires the service ModuleService, which device 'Box1' does not have"},
        {"the Talk service throws", {{"TalkService", "ThrowingTalk"}, {"ModuleService", "Module"}},
         TDeviceState::Error, {S::Error, S::Stopped}, "[0002] ***ERROR: TFakeService.Start: no controller"},
        {"the module service fails", {{"TalkService", "Talk"}, {"ModuleService", "ErrorModule"}},
         TDeviceState::Error, {S::Started, S::Error}, nullptr},
    };
    for (const Case& c : cases) {
        // Clearing the lines lets Logged and the failure text see only this case's output.
        lines_.lines.clear();
        TDevice& d = Build("Box1", c.services);
        EXPECT_EQ(Run(d, &TDevice::StartupServices), 1) << c.what;
        // The failure message carries the last logged line, if any.
        EXPECT_EQ(d.State(), c.device) << c.what << (lines_.lines.empty() ? "" : lines_.lines.back());
        // ASSERT stops the case before the loop could index past c.states.
        ASSERT_EQ(d.ServiceCount(), static_cast<int>(c.states.size())) << c.what;
        for (int i = 0; i < d.ServiceCount(); ++i) EXPECT_EQ(d.ServiceAt(i).State(), c.states[i]) << c.what << " " << i;
        if (c.logged) {
            EXPECT_TRUE(Logged(c.logged)) << c.what;
        }
        // Deleting frees the name Box1 for the next case.
        manager_.DeleteDevice(&d);
    }
}

TEST_F(DeviceTest, EveryProfileOrderStartsEveryService) {
    std::vector<std::pair<std::string, std::string>> services = {
        {"ModuleService", "Module"}, {"ParameterService", "Parameter"}, {"TalkService", "Talk"}, {"UnitService", "Unit"}};
    // next_permutation stops after the descending order, so sorting first makes the loop visit all
    // 4! = 24 orders.
    std::sort(services.begin(), services.end());
    int orders = 0;
    do {
        TDevice& d = Build("Box1", services);
        EXPECT_EQ(Run(d, &TDevice::StartupServices), 1);
        EXPECT_EQ(d.State(), TDeviceState::Started);
        for (int i = 0; i < d.ServiceCount(); ++i) EXPECT_EQ(d.ServiceAt(i).State(), S::Started) << d.ServiceAt(i).Name();
        manager_.DeleteDevice(&d);
        ++orders;
    } while (std::next_permutation(services.begin(), services.end()));
    EXPECT_EQ(orders, 24);
    // No order had a service given up or a missing requirement, so nothing was logged.
    EXPECT_TRUE(lines_.lines.empty());
}

TEST_F(DeviceTest, StartOrderFollowsDependenciesAcrossPasses) {
    TDevice& d = Build("Box1", {{"ParameterService", "Parameter"}, {"ModuleService", "Module"}, {"TalkService", "Talk"},
                                {"UnitService", "Unit"}});
    // Each pass tries every service not yet started, in profile order. The calls show Parameter
    // tried three times, Module twice, and Talk and Unit once: seven calls in all.
    Run(d, &TDevice::StartupServices);
    // Module needs Talk, listed after it: pass 1 starts Talk and Unit, pass 2 Module, pass 3 Parameter.
    EXPECT_EQ(TFakeService::Calls(),
              (std::vector<std::string>{"start ParameterService", "start ModuleService", "start TalkService",
                                        "start UnitService", "start ParameterService", "start ModuleService",
                                        "start ParameterService"}));
}

TEST_F(DeviceTest, ServiceThatNeverStartsIsForcedToErrorAndLogged) {
    // A service that waits for itself can never start: it is given up once the pass counter has
    // passed the service count (four passes for two services), and the device still starts.
    TDevice& d = Build("Box1", {{"UnitService", "Selfish"}, {"TalkService", "Talk"}});
    Run(d, &TDevice::StartupServices);
    EXPECT_EQ(d.State(), TDeviceState::Started);
    // Only the given-up service is in Error, and the logged line names it.
    EXPECT_EQ(d.GetService("UnitService").State(), S::Error);
    EXPECT_TRUE(Logged("[0002] ***ERROR: Service UnitService not started!"));
    // Four start calls means the selfish service was tried once in each of the four passes.
    EXPECT_EQ(std::count(TFakeService::Calls().begin(), TFakeService::Calls().end(), "start UnitService"), 4);
}

// The pending Talk start parks the sequence. Module is not even tried until Talk reports Started,
// so only one call is recorded and the device stays Starting.
TEST_F(DeviceTest, PendingStartWaitsForTheServiceStateChange) {
    TDevice& d = Build("Box1", {{"TalkService", "PendingTalk"}, {"ModuleService", "Module"}});
    int done = 0;
    d.StartupServices([&](TDevice&) { ++done; });
    RunIdle();
    EXPECT_EQ(d.State(), TDeviceState::Starting);
    EXPECT_EQ(TFakeService::Calls(), std::vector<std::string>{"start TalkService"});
    d.GetService("TalkService").SetState(S::Started);  // the login finished
    RunIdle();
    // The state change resumes the sequence on the next idle turn, and the completion runs once.
    EXPECT_EQ(done, 1);
    EXPECT_EQ(d.State(), TDeviceState::Started);
    EXPECT_EQ(d.GetService("ModuleService").State(), S::Started);
}

TEST_F(DeviceTest, StopAndOfflinePassesVisitServicesLastFirst) {
    // PendingUnit leaves its state change to the test for start, offline and stop alike. Each pass
    // waits for it before visiting the service listed before it.
    TDevice& d = Build("Box1", {{"TalkService", "Talk"}, {"UnitService", "PendingUnit"}, {"ModuleService", "Module"}});
    d.StartupServices({});
    RunIdle();
    // This completes the unit service's pending start by hand.
    d.GetService("UnitService").SetState(S::Started);
    RunIdle();
    ASSERT_EQ(d.State(), TDeviceState::Started);
    // The calls are cleared so only the offline pass's calls are compared.
    TFakeService::Calls().clear();

    int done = 0;
    d.ChangeToOffline([&](TDevice&) { ++done; });
    // DeviceStatus reads Unknown as soon as the call returns, before any idle turn.
    EXPECT_EQ(d.GetVariable("DeviceStatus"), "Unknown");
    RunIdle();
    EXPECT_EQ(d.State(), TDeviceState::GoingOffline);  // the unit service's change is pending
    d.GetService("UnitService").SetState(S::Started);
    RunIdle();
    EXPECT_EQ(done, 1);
    EXPECT_EQ(d.State(), TDeviceState::Started);
    // After the offline pass the device's type is Offline and its state is Started again. The type
    // change counts as a manager modification.
    EXPECT_EQ(d.Type(), TDeviceType::Offline);
    EXPECT_TRUE(manager_.Modified());
    // The calls run in the reverse of the profile order Talk, Unit, Module.
    EXPECT_EQ(TFakeService::Calls(),
              (std::vector<std::string>{"offline ModuleService", "offline UnitService", "offline TalkService"}));

    TFakeService::Calls().clear();
    d.ShutDownServices([&](TDevice&) { ++done; });
    RunIdle();
    // The stop pass waits on the pending unit service just as the offline pass did.
    EXPECT_EQ(d.State(), TDeviceState::Stopping);
    d.GetService("UnitService").SetState(S::Stopped);
    RunIdle();
    EXPECT_EQ(done, 2);
    EXPECT_EQ(d.State(), TDeviceState::Stopped);
    EXPECT_EQ(TFakeService::Calls(), (std::vector<std::string>{"stop ModuleService", "stop UnitService", "stop TalkService"}));
    for (int i = 0; i < d.ServiceCount(); ++i) EXPECT_EQ(d.ServiceAt(i).State(), S::Stopped);
    EXPECT_NO_THROW(d.StartupServices({}));  // stopped again, it may start again
}

TEST_F(DeviceTest, ServiceStoppingDuringTheStartFailsTheDevice) {
    TDevice& d = Build("Box1", {{"TalkService", "Talk"}, {"UnitService", "Unit"}});
    // A service already Stopping when the start reaches it is a wrong state. It fails the whole
    // device and sets DeviceStatus to Error.
    d.GetService("UnitService").SetState(S::Stopping);
    EXPECT_EQ(Run(d, &TDevice::StartupServices), 1);
    EXPECT_EQ(d.State(), TDeviceState::Error);
    EXPECT_TRUE(Logged("[0002] ***ERROR: TDevice.Work: wrong service state"));
    EXPECT_EQ(d.GetVariable("DeviceStatus"), "Error");
    EXPECT_EQ(Run(d, &TDevice::ShutDownServices), 1);  // an erred device can still be stopped
    EXPECT_EQ(d.State(), TDeviceState::Stopped);
}

// Stop and offline need a started device, and start needs one not yet started. A second service of
// the same name and an unknown service name are refused too.
TEST_F(DeviceTest, SequencesRefuseDevicesThatAreNotReady) {
    TDevice& d = Build("Box1", {{"TalkService", "Talk"}});
    EXPECT_EQ(ErrorOf([&] { d.ShutDownServices({}); }), "TDevice.ShutDownServices: device not ready");
    EXPECT_EQ(ErrorOf([&] { d.ChangeToOffline({}); }), "TDevice.ChangeToOffline: device not ready");
    Run(d, &TDevice::StartupServices);
    EXPECT_EQ(ErrorOf([&] { d.StartupServices({}); }), "TDevice.StartupServices: device not ready");
    EXPECT_EQ(ErrorOf([&] { d.CreateService("TalkService", manager_.ServiceProfile("SP\\Talk")); }),
              "TDevice.CreateService: device 'Box1' has already a service with name 'TalkService'");
    EXPECT_EQ(ErrorOf([&] { d.GetService("Scope"); }), "TDevice.GetService: service with name 'Scope' not found");
}

TEST_F(DeviceTest, ProfileCreatesVariablesPropertiesAndServicesSkippingBrokenEntries) {
    TDevice& d = manager_.CreateDeviceWithServices("Box1", "Online");
    // The missing profile and the unregistered kind are logged and left out.
    ASSERT_EQ(d.ServiceCount(), 2);
    EXPECT_EQ(d.ServiceAt(0).Name(), "ParameterService");
    EXPECT_EQ(d.ServiceAt(1).Name(), "TalkService");
    EXPECT_TRUE(Logged("[0002] ***ERROR: TDeviceManager.GetServiceClass: a service with name 'NoSuchService' ist not registered"));
    // One line per skipped service entry: the missing profile and the unregistered kind.
    EXPECT_EQ(lines_.lines.size(), 2u);

    EXPECT_EQ(d.Type(), TDeviceType::Online);
    // PortName comes from the profile's DevVars. DeviceName, DeviceStatus and DeviceType are
    // answered by the device, and an unknown variable reads as an empty string.
    EXPECT_EQ(d.GetVariable("PortName"), "COM3");
    EXPECT_EQ(d.GetVariable("DeviceName"), "Box1");
    EXPECT_EQ(d.GetVariable("DeviceStatus"), "Stopped");
    EXPECT_EQ(d.GetVariable("DeviceType"), "Online");
    EXPECT_EQ(d.GetVariable("Nothing"), "");
    // Variable names ignore case.
    d.SetVariable("devicename", "Axis 1");
    EXPECT_EQ(d.GetVariable("DeviceName"), "Axis 1");

    // The rename still finds the device as "box1", so setting the DeviceName variable did not
    // change its listed name.
    manager_.ChangeDeviceName("box1", "Drive");
    EXPECT_EQ(d.Node().text, "Drive on COM3");
    d.SetInterface(TDeviceInterface::CAN);
    d.SetCanMacId(12);
    // With the CAN interface the display text adds ", ID" and the MAC id after the name.
    EXPECT_EQ(d.GetDisplayText(), "Drive, ID 12 on COM3");
    d.SetVariable("PortName", "");  // an automatic login without a port
    // An empty PortName shows "offline" in place of "on <port>".
    EXPECT_EQ(d.GetDisplayText(), "Drive offline");
    d.SetVariable("PortName", "COM3");
    EXPECT_EQ(d.Node().image_index, 87);

    const TPropertyList& props = d.Properties();
    // The property group is derived from the device type.
    EXPECT_EQ(props.group, "Controller (Online)");
    ASSERT_EQ(props.entries.size(), 2u);  // the non-string help text is left out
    EXPECT_EQ(props.entries[0].name, "Name");
    EXPECT_EQ(props.entries[0].value(), "Drive");
    EXPECT_EQ(props.entries[1].help, "The controller");

    // Service lookup ignores case.
    TDeviceService& talk = d.GetService("talkservice");
    EXPECT_EQ(talk.Caption(), "Talk");
    EXPECT_EQ(talk.Properties().group, "Service");
    EXPECT_EQ(talk.Properties().entries.at(1).name, "Caption");
    // ServiceStatus, ServiceName and DeviceName are answered for every service, an unknown key
    // reads as an empty string. DeviceName still reports Box1 after the rename above.
    EXPECT_EQ(talk.GetServiceInfo("ServiceStatus"), "Stopped");
    EXPECT_EQ(talk.GetServiceInfo("ServiceName"), "TalkService");
    EXPECT_EQ(talk.GetServiceInfo("DeviceName"), "Box1");
    EXPECT_EQ(talk.GetServiceInfo("Mode"), "Now");  // answered by the service itself
    EXPECT_EQ(talk.GetServiceInfo("Other"), "");

    TDevice& bare = manager_.CreateDevice("Box2", "Bare");
    manager_.RefreshDeviceName(bare);
    // Bare sets no PortName, so its text is " offline", and its Offline type selects another
    // property group.
    EXPECT_EQ(bare.Node().text, " offline");
    EXPECT_EQ(bare.Properties().group, "Offline Controller Configuration");
    // A DeviceType value the code does not know, here 'Mars', reads back as "Unknown".
    EXPECT_EQ(manager_.CreateDevice("Box3", "Weird").GetVariable("DeviceType"), "Unknown");
}

TEST_F(DeviceTest, ChangeLinksAreCalledInOrder) {
    TDevice& d = Build("Box1", {{"TalkService", "Talk"}});
    std::vector<int> order;
    d.GetService("TalkService").AddChangeLink([&](TDeviceService&) { order.push_back(1); });
    d.GetService("TalkService").AddChangeLink([&](TDeviceService&) { order.push_back(2); });
    d.GetService("TalkService").NotifyChange();
    // Change links run in the order they were added.
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST_F(DeviceTest, DeviceDeletedWhileStartingLeavesNothingBehind) {
    TDevice& d = Build("Box1", {{"TalkService", "PendingTalk"}, {"ModuleService", "Module"}});
    // The start parks while it waits on the pending Talk service, with the Module step still to
    // come.
    d.StartupServices({});
    RunIdle();
    manager_.DeleteDevice(&d);  // AddressSanitizer: no step may run on the freed device
    RunIdle();
    // The idle turn after the delete must neither run a step nor re-list the device.
    EXPECT_EQ(manager_.DeviceCount(), 0);
}

}  // namespace
}  // namespace tarvik::devices
