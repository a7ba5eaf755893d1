// "Device".WaitReady against tarvik-sim: a script that runs beside a login waits until the
// device and every service started (the parameter tree read), then reads a parameter at once;
// a failed login, a device deleted meanwhile and the time-out end the wait with a script error.
// The loader's Connect waits for its service; runs on a service that is not started are refused.
#include "device_class_fixture.h"

namespace tarvik::scriptclasses::testing {
namespace {

using DeviceReadyTest = DeviceClassTest;

// 'Proportional Gain', 800 by default.
constexpr const char* kReadGain = " ParameterService /ps exch def ps.Connect 4114 ps.GetParameterValue";

TEST_F(DeviceReadyTest, AScriptWaitsForALoginThatStartsAfterItAndReadsAParameterAtOnce) {
    StartSim({"--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware"});
    // By its name in another case, before the device exists; and '' for the first device.
    for (const char* name : {"'box1'", "''"}) {
        SCOPED_TRACE(name);
        devices::TDevice* device = nullptr;
        const std::string outcome = RunWhileWaiting(std::string("Device /d exch def ") + name + " 30000 d.WaitReady dup" +
                                                        kReadGain + " 'DeviceName' d.GetDeviceVar",
                                                    [&] {
                                                        device = &Online("BOX1", {{"PortName", "COM1"}});
                                                        device->StartupServices([](devices::TDevice&) {});
                                                    });
        EXPECT_EQ(outcome, "[S 'BOX1' '800' 'BOX1' ]");
        ASSERT_NE(device, nullptr);
        for (int i = 0; i < device->ServiceCount(); ++i)
            EXPECT_EQ(device->ServiceAt(i).State(), devices::TServiceState::Started) << device->ServiceAt(i).Name();
        // Ready already: answered without waiting.
        EXPECT_EQ(Run("Device /d exch def 'BOX1' 1 d.WaitReady"), "[S 'BOX1' ]");
        StopDevice(*device);
        manager_->DeleteDevice(device);
    }
}

TEST_F(DeviceReadyTest, FailuresAndTheTimeOutAreScriptErrors) {
    // A login on a port without a controller fails.
    EXPECT_EQ(RunWhileWaiting("Device /d exch def [B 'BOX3' 0 d.WaitReady ] [B /Msg get ] tryexcept",
                              [&] { Online("BOX3", {{"PortName", "COM7"}}).StartupServices([](devices::TDevice&) {}); }),
              "[S 'TDeviceScriptObject.WaitReady: device @'BOX3@' failed to start' ]");
    manager_->DeleteDevice(&manager_->GetDevice("BOX3"));

    // A device deleted while the script waits for it (a login given up).
    devices::TDevice& pending = Online("BOX4", {{"PortName", "COM1"}});
    EXPECT_EQ(RunDeletingDevice("Device /d exch def 'BOX4' 0 d.WaitReady", &pending),
              "error: TDeviceScriptObject.WaitReady: device 'BOX4' is gone");

    // Nothing comes, or the device never starts: the time-out names which.
    Online("BOX5", {{"PortName", "COM1"}});
    const std::pair<const char*, const char*> cases[] = {
        {"'BOX9' 100 d.WaitReady", "TDeviceScriptObject.WaitReady: device 'BOX9' not found after 100 ms"},
        {"'BOX5' 100 d.WaitReady", "TDeviceScriptObject.WaitReady: device 'BOX5' not ready after 100 ms"},
        {"'BOX5' -1 d.WaitReady", "TDeviceScriptObject.WaitReady: invalid time-out -1"},
    };
    for (const auto& [script, message] : cases)
        EXPECT_EQ(Run(std::string("Device /d exch def ") + script), std::string("error: ") + message) << script;
}

// Connect waits while the loader service starts; a run on a service that stopped since (a
// logout going on) would end at once with result 3, and is refused before it starts instead.
TEST_F(DeviceReadyTest, TheLoaderWaitsForItsServiceAndRefusesRunsWithoutIt) {
    StartSim({"--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware"});
    devices::TDevice& device = Online("BOX1", {{"PortName", "COM1"}});
    device.StartupServices([](devices::TDevice&) {});
    EXPECT_NE(device.GetService("LoaderService").State(), devices::TServiceState::Started);
    EXPECT_EQ(Run("LoaderService /l exch def 'BOX1' l.Connect $2000 4 l.ReadMemory l.GetResult"), "[S 0 ]");
    EXPECT_EQ(device.State(), devices::TDeviceState::Started);
    const std::string script = "LoaderService /l exch def 'BOX1' l.Connect 3000 wait ";
    EXPECT_EQ(RunWhileWaiting(script + "4096 16 l.ReadMemory", [&] { StopDevice(device); }),
              "error: TLoaderScriptObject.ReadMemory: the loader service of 'BOX1' is not running");
    EXPECT_EQ(Run("LoaderService /l exch def 'BOX1' l.Connect"),
              "error: TLoaderScriptObject.Connect: the loader service of 'BOX1' is not running");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
