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
    EXPECT_FALSE(manager_.HasDeviceService("Box9", "TalkService"));
    EXPECT_FALSE(manager_.HasDeviceService("Box1", "TalkService"));
    EXPECT_TRUE(manager_.DeviceExists("box1"));
    manager_.DeleteDevice(nullptr);  // not listed: nothing
    EXPECT_EQ(manager_.DeviceCount(), 1);
    Configure("[D /Devices [D ] ]");
    EXPECT_EQ(ErrorOf([&] { manager_.CreateDevice("Box2", "Bare"); }),
              "TDeviceManager.CreateDevice: no device profiles defined in registry");
}

TEST_F(DeviceTest, ListChangesNotifyClientsAndKeepTheTree) {
    TServiceClient watcher;
    int updates = 0;
    watcher.OnUpdate = [&](TServiceClient&) { ++updates; };
    watcher.Connect(manager_.Provider());
    EXPECT_EQ(manager_.Root().caption, "Project");
    EXPECT_EQ(manager_.Root().image_index, 13);

    TDevice& a = manager_.CreateDevice("Box1", "Bare");
    manager_.CreateDevice("Box2", "Bare");
    RunIdle();
    EXPECT_EQ(updates, 1);  // both changes fell into one scheduling turn
    ASSERT_EQ(manager_.Root().children.size(), 2u);
    EXPECT_EQ(manager_.Root().children[0], &a.Node());
    EXPECT_EQ(&manager_.GetDeviceAtIndex(1), &manager_.GetDevice("BOX2"));

    manager_.DeleteDevice(&a);
    RunIdle();
    EXPECT_EQ(updates, 2);
    EXPECT_TRUE(manager_.Modified());
    ASSERT_EQ(manager_.Root().children.size(), 1u);
    EXPECT_EQ(manager_.Root().children[0], &manager_.GetDevice("Box2").Node());
    watcher.Disconnect();
}

TEST_F(DeviceTest, ShippedProfilesCreateDevicesThatStart) {
    std::ifstream in(std::string(TARVIK_DATA_DIR) + "/Archives/Config/TvkCmdr.ini");
    ASSERT_TRUE(in) << "shipped main configuration not found";
    std::stringstream text;
    text << in.rdbuf();
    Configure(text.str());
    for (const char* profile : {"TarvikOnline", "TarvikOffline"}) {
        lines_.lines.clear();
        TDevice& d = manager_.CreateDevice(profile, profile);
        EXPECT_TRUE(lines_.lines.empty()) << profile << ": " << (lines_.lines.empty() ? "" : lines_.lines[0]);
        for (int i = 0; i < d.ServiceCount(); ++i)  // service names equal their kind names
            EXPECT_EQ(d.ServiceAt(i).Name(), script::GetStr(d.ServiceAt(i).Profile(), "Name"));
        int done = 0;
        d.StartupServices([&](TDevice&) { ++done; });
        RunIdle();
        EXPECT_EQ(done, 1) << profile;
        EXPECT_EQ(d.State(), TDeviceState::Started) << profile;
        EXPECT_EQ(d.GetVariable("UserName"), "USER");
    }
    EXPECT_EQ(manager_.GetDevice("TarvikOnline").ServiceCount(), 1);
    EXPECT_EQ(manager_.GetDevice("TarvikOnline").Type(), TDeviceType::Online);
    EXPECT_EQ(manager_.GetDevice("TarvikOffline").Type(), TDeviceType::Offline);
}

}  // namespace
}  // namespace tarvik::devices
