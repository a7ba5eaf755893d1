// The device manager: the registry of service kinds, the device list with its notifications and
// tree nodes, its errors, and devices created from the shipped profiles.
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "device_fixture.h"
#include "devices/service.h"

namespace tarvik::devices {
namespace {

using testing::DeviceTest;
using testing::TFakeService;

// The message of the failure f raises.
const auto ErrorOf = ::tarvik::testing::MessageOf;

// ServiceKinds answers alphabetical order, not the fixture's registration order (Talk, Module,
// Unit, Parameter, Status). Lookup and the duplicate check ignore case, so "MODULESERVICE" is
// found and "talkservice" is refused as a duplicate of "TalkService". Messages must match
// character for character.
TEST_F(DeviceTest, RegistryIsSortedAndIgnoresCase) {
    EXPECT_EQ(manager_.ServiceKinds(), (std::vector<std::string>{"ModuleService", "ParameterService", "StatusService",
                                                                 "TalkService", "UnitService"}));
    EXPECT_NO_THROW(manager_.GetServiceClass("MODULESERVICE"));
    EXPECT_EQ(ErrorOf([&] { manager_.RegisterDeviceService("talkservice", ServiceClassOf<TFakeService>()); }),
              "TDeviceManager.RegisterDeviceService: service with name 'talkservice' already registered");
    EXPECT_EQ(ErrorOf([&] { manager_.GetServiceClass("OsciService"); }),
              "TDeviceManager.GetServiceClass: a service with name 'OsciService' ist not registered");
}

TEST_F(DeviceTest, DeviceListErrors) {
    manager_.CreateDevice("Box1", "Bare");
    // Each pair holds a call and the exact message it must raise. The lambdas capture the manager
    // by reference and only run inside ErrorOf.
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { manager_.CreateDevice("BOX1", "Bare"); }, "TDeviceManager.CreateDevice: device with name 'BOX1' already exists"},
        {[&] { manager_.CreateDevice("Box2", "Lost"); }, "TDeviceManager.CreateDevice: profile with name 'Lost' doesn't exist"},
        {[&] { manager_.GetDevice("Box9"); }, "TDeviceManager.GetDevice: device with name 'Box9' not found"},
        {[&] { manager_.GetDeviceAtIndex(1); }, "TDeviceManager.GetDeviceAtIndex: index out of bounds"},
        {[&] { manager_.GetDeviceAtIndex(-1); }, "TDeviceManager.GetDeviceAtIndex: index out of bounds"},
        {[&] { manager_.ChangeDeviceName("Box9", "x"); }, "TDeviceManager.ChangeDeviceName: device with name 'Box9' not found"},
        {[&] { manager_.GetDeviceService("Box1", "TalkService"); }, "TDevice.GetService: service with name 'TalkService' not found"},
    };
    for (const auto& [call, message] : cases) EXPECT_EQ(ErrorOf(call), message);
    // HasDeviceService answers false both for an unknown device and for a known device without the
    // service, where GetDeviceService raises.
    EXPECT_FALSE(manager_.HasDeviceService("Box9", "TalkService"));
    EXPECT_FALSE(manager_.HasDeviceService("Box1", "TalkService"));
    // Device lookups ignore case, as the "BOX1" duplicate case above shows.
    EXPECT_TRUE(manager_.DeviceExists("box1"));
    manager_.DeleteDevice(nullptr);  // not listed: nothing
    // Deleting null left the one created device in place.
    EXPECT_EQ(manager_.DeviceCount(), 1);
    // An empty Devices dictionary has no Profiles entry, which gives a different message than an
    // unknown profile name.
    Configure("[D /Devices [D ] ]");
    EXPECT_EQ(ErrorOf([&] { manager_.CreateDevice("Box2", "Bare"); }),
              "TDeviceManager.CreateDevice: no device profiles defined in registry");
}

// A client connected to the manager's provider gets OnUpdate when the device list changes. Each
// RunIdle turn delivers at most one update, however many changes it holds.
TEST_F(DeviceTest, ListChangesNotifyClientsAndKeepTheTree) {
    TServiceClient watcher;
    int updates = 0;
    watcher.OnUpdate = [&](TServiceClient&) { ++updates; };
    watcher.Connect(manager_.Provider());
    EXPECT_EQ(manager_.Root().caption, "Project");
    // The root node's caption and image index are fixed values checked here.
    EXPECT_EQ(manager_.Root().image_index, 13);

    TDevice& a = manager_.CreateDevice("Box1", "Bare");
    TDevice& b = manager_.CreateDevice("Box2", "Bare");
    // Both creations happened before this turn, so only one update arrives.
    RunIdle();
    EXPECT_EQ(updates, 1);  // both changes fell into one scheduling turn
    EXPECT_TRUE(manager_.Root().children.empty());  // not started yet
    // Index 1 is the second device created.
    EXPECT_EQ(&manager_.GetDeviceAtIndex(1), &manager_.GetDevice("BOX2"));
    // Starting is what puts a device into the tree. Two starts in one turn give the second update.
    a.StartupServices({});
    b.StartupServices({});
    RunIdle();
    EXPECT_EQ(updates, 2);
    ASSERT_EQ(manager_.Root().children.size(), 2u);
    // Tree children follow the order of the device list.
    EXPECT_EQ(manager_.Root().children[0], &a.Node());

    // Deleting is a list change. It gives the third update, marks the manager modified and removes
    // the device's node.
    manager_.DeleteDevice(&a);
    RunIdle();
    EXPECT_EQ(updates, 3);
    EXPECT_TRUE(manager_.Modified());
    ASSERT_EQ(manager_.Root().children.size(), 1u);
    EXPECT_EQ(manager_.Root().children[0], &manager_.GetDevice("Box2").Node());
    watcher.Disconnect();
}

TEST_F(DeviceTest, DevicesAreCreatedInTwoStepsAndShownOnlyOnceStarted) {
    // Created: listed, but without services and out of the tree.
    TDevice& d = manager_.CreateDevice("Box1", "Online");
    // CreateDevice lists the device but reads none of the profile's service entries.
    EXPECT_TRUE(manager_.DeviceExists("Box1"));
    EXPECT_EQ(d.ServiceCount(), 0);
    EXPECT_TRUE(manager_.Root().children.empty());

    // The services see the variables set before CreateServices.
    d.SetVariable("PortName", "COM7");
    // The Online profile lists four services. The one with a missing profile and the one whose
    // kind is not registered are skipped, leaving two.
    d.CreateServices();
    ASSERT_EQ(d.ServiceCount(), 2);
    // PortAtInitialize reports the port the fake service saw when it was created: COM7 from the
    // variable, not the profile's COM3.
    EXPECT_EQ(d.GetService("TalkService").GetServiceInfo("PortAtInitialize"), "COM7");
    // The log line count is taken so the refused second call can be shown to log nothing.
    const size_t logged = lines_.lines.size();
    EXPECT_EQ(ErrorOf([&] { d.CreateServices(); }), "TDevice.CreateServices: the services of device 'Box1' are already created");
    EXPECT_EQ(lines_.lines.size(), logged);  // refused whole: nothing logged per entry
    EXPECT_EQ(d.ServiceCount(), 2);

    // A start that fails leaves its device out of the tree; a successful one shows it, once.
    TDevice& failing = manager_.CreateDeviceWithServices("Box2", "Failing", {{"PortName", "COM8"}});
    EXPECT_EQ(Run(failing, &TDevice::StartupServices), 1);
    EXPECT_EQ(failing.State(), TDeviceState::Error);
    EXPECT_TRUE(manager_.Root().children.empty());
    manager_.DeleteDevice(&failing);
    // A device in Error can be deleted.
    EXPECT_FALSE(manager_.DeviceExists("Box2"));

    EXPECT_EQ(Run(d, &TDevice::StartupServices), 1);
    EXPECT_EQ(d.State(), TDeviceState::Started);
    ASSERT_EQ(manager_.Root().children.size(), 1u);
    EXPECT_EQ(manager_.Root().children[0], &d.Node());
    // The port in the node text comes from the variable set before the services were created.
    EXPECT_EQ(d.Node().text, " on COM7");
    Run(d, &TDevice::ShutDownServices);
    Run(d, &TDevice::StartupServices);
    // Stopping and starting again must not add a second node.
    EXPECT_EQ(manager_.Root().children.size(), 1u);

    // The convenience path takes the same steps in the same order.
    TDevice& quick = manager_.CreateDeviceWithServices("Box3", "Online", {{"PortName", "COM9"}});
    EXPECT_EQ(quick.GetService("TalkService").GetServiceInfo("PortAtInitialize"), "COM9");
    EXPECT_EQ(ErrorOf([&] { quick.CreateServices(); }),
              "TDevice.CreateServices: the services of device 'Box3' are already created");
}

TEST_F(DeviceTest, ShippedProfilesCreateDevicesThatStart) {
    // TARVIK_DATA_DIR is a compile-time macro pointing at the data directory.
    std::ifstream in(std::string(TARVIK_DATA_DIR) + "/Archives/Config/TvkCmdr.ini");
    ASSERT_TRUE(in) << "shipped main configuration not found";
    std::stringstream text;
    text << in.rdbuf();
    Configure(text.str());
    // DriveService is registered too, besides the kinds below, because the shipped profiles name
    // it.
    manager_.RegisterDeviceService("DriveService", ServiceClassOf<TFakeService>());
    // The kinds the shipped profiles name beyond the fixture's, as the libraries above register them.
    manager_.RegisterDeviceService("LoaderService", ServiceClassOf<TFakeService>());
    manager_.RegisterDeviceService("VariableService", ServiceClassOf<TFakeService>());
    manager_.RegisterDeviceService("OsciService", ServiceClassOf<TFakeService>());
    manager_.RegisterDeviceService("ErrorsService", ServiceClassOf<TFakeService>());
    manager_.RegisterDeviceService("MessagesService", ServiceClassOf<TFakeService>());
    for (const char* profile : {"TarvikOnline", "TarvikOffline"}) {
        lines_.lines.clear();
        // The profile name doubles as the device name.
        TDevice& d = manager_.CreateDeviceWithServices(profile, profile);
        // An empty log means every service entry in the shipped profiles found its profile and a
        // registered kind. Otherwise the first logged line is shown.
        EXPECT_TRUE(lines_.lines.empty()) << profile << ": " << (lines_.lines.empty() ? "" : lines_.lines[0]);
        for (int i = 0; i < d.ServiceCount(); ++i)  // service names equal their kind names
            EXPECT_EQ(d.ServiceAt(i).Name(), script::GetStr(d.ServiceAt(i).Profile(), "Name"));
        int done = 0;
        d.StartupServices([&](TDevice&) { ++done; });
        RunIdle();
        EXPECT_EQ(done, 1) << profile;
        EXPECT_EQ(d.State(), TDeviceState::Started) << profile;
        // Both shipped profiles must supply the UserName variable "USER".
        EXPECT_EQ(d.GetVariable("UserName"), "USER");
    }
    // Talk, module, status, unit, drive, parameter, loader, variable, oscilloscope, errors and
    // messages services online; no loader offline; the parameter service's profile gives its tree's
    // caption and shows it.
    const script::TSLDictionary& parameters = manager_.GetDevice("TarvikOnline").GetService("ParameterService").Profile();
    EXPECT_EQ(script::GetStr(parameters, "Caption"), "Parameters");
    EXPECT_TRUE(script::Cast<script::TSLBoolean>(parameters.GetObjWithName("Visible"))->Value());
    // These counts match the list in the comment above: eleven online and ten without the loader.
    EXPECT_EQ(manager_.GetDevice("TarvikOnline").ServiceCount(), 11);
    EXPECT_EQ(manager_.GetDevice("TarvikOffline").ServiceCount(), 10);
    EXPECT_EQ(manager_.GetDevice("TarvikOnline").Type(), TDeviceType::Online);
    EXPECT_EQ(manager_.GetDevice("TarvikOffline").Type(), TDeviceType::Offline);
}

}  // namespace
}  // namespace tarvik::devices
