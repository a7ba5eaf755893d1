// The login task through the real Talk service against tarvik-sim on COM1: the automatic login,
// a silent controller and a wrong controller password.
#include <gtest/gtest.h>

#include <memory>

#include "devices/device_manager.h"
#include "shell/exit_status.h"
#include "shell/login_task.h"
#include "shell_fixture.h"
#include "sim_process.h"

namespace tarvik::shell::testing {
namespace {

const char* const kTimeout =
    "Device time out!\rPort has been opened successfully but there was no response from the controller. "
    "\r\rPlease check: \r- COM port selection.\r- K2200 signal supply wiring.\r- Is the RS232 cable a 1:1 "
    "cable?\r- Is the S3.4 Interface Switch set on 'off'?";

class TalkLoginTest : public ::testing::Test, public ShellHarness {
protected:
    TalkLoginTest() : ShellHarness(false) {}
    // The simulated controller with these arguments; the program's COM1 is its port.
    std::string Controller(std::vector<std::string> args = {}) {
        sim_ = std::make_unique<sim::SimProcess>(std::move(args));
        return "-COM1:" + sim_->Path();
    }
    std::vector<std::string> DeviceNodes() {
        std::vector<std::string> names;
        for (const auto* node : app_.DeviceManager().Root().children) names.push_back(node->caption);
        return names;
    }
    std::unique_ptr<sim::SimProcess> sim_;
};

TEST_F(TalkLoginTest, AutomaticLoginReachesTheControllerAndListsTheBox) {
    main_ini_ = Replace(main_ini_, "/Auto #0", "/Auto #1");
    Start({"-NoForm", "-NoAuto", Controller()});
    // -NoForm closes once the login ended, shutting the box down again.
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
    EXPECT_FALSE(app_.LoginTask().AutoLoginFailed());
    EXPECT_EQ(info_.Lines().back(), "Login process successfull completed!");
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"Box1"});
    EXPECT_EQ(app_.DeviceManager().GetDevice("Box1").Node().text, "Box1 on COM1");
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(TalkLoginTest, SilentControllerEndsTheAutomaticLoginWithTheTimeOutAndStatus3) {
    main_ini_ = Replace(main_ini_, "/Auto #0", "/Auto #1");
    Start({"-NoForm", "-NoAuto", Controller({"--faults", "silent=1"})});
    ASSERT_TRUE(RunToClose(30000));
    EXPECT_EQ(app_.ExitStatus(), kExitStartupFailed);
    EXPECT_EQ(app_.LoginTask().AutoLoginError(), kTimeout);
    EXPECT_EQ(app_.LoginTask().State(), 1);
    EXPECT_EQ(app_.DeviceManager().DeviceCount(), 0);
    // Shown once, by the service.
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 1u);
    EXPECT_EQ(ui_.MessageBoxCalls()[0].text, kTimeout);
    EXPECT_EQ(info_.Shown(), 0);
}

TEST_F(TalkLoginTest, WrongControllerPasswordThroughTheDialog) {
    Start({"-NoAuto", Controller()});
    ASSERT_TRUE(RunUntil([this] { return windows_.OpenWindowCount() == 1 && app_.LoginTask().State() == 1; }));
    platform::TLoginResponse wrong;
    wrong.ok = true;
    wrong.login_id = "USER";
    wrong.password = "guess";
    dialog_.QueueResponse(wrong);
    app_.LoginTask().RequestLogin("TarvikOnline");
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1; }));
    ASSERT_FALSE(ui_.MessageBoxCalls().empty());
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "Wrong password!");
    EXPECT_EQ(info_.Lines().back(), "An error has occurred during the login process!");
    EXPECT_TRUE(DeviceNodes().empty());
    // A second try with the right password is BOX1 again: the failed box is gone.
    platform::TLoginResponse right = wrong;
    right.password = "";
    dialog_.QueueResponse(right);
    app_.LoginTask().RequestLogin("TarvikOnline");
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1 && !DeviceNodes().empty(); }));
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"BOX1"});
    EXPECT_EQ(app_.DeviceManager().GetDevice("BOX1").State(), devices::TDeviceState::Started);
}

}  // namespace
}  // namespace tarvik::shell::testing
