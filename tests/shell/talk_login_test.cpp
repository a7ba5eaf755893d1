// The login task through the real Talk service against tarvik-sim on COM1: the automatic login,
// a silent controller and a wrong controller password.
#include <gtest/gtest.h>

#include <algorithm>

#include <memory>

#include "devices/device_manager.h"
#include "modules/configuration_file.h"
#include "modules/module_service.h"
#include "shell/exit_status.h"
#include "shell/login_task.h"
#include "shell/start_scripts.h"
#include "shell_fixture.h"
#include "sim/sim_process.h"
#include "support/short_response_time.h"

namespace tarvik::shell::testing {
namespace {

const char* const kTimeout =
    "Device time out!\rPort has been opened successfully but there was no response from the controller. "
    "\r\rPlease check: \r- COM port selection.\r- K2200 signal supply wiring.\r- Is the RS232 cable a 1:1 "
    "cable?\r- Is the S3.4 Interface Switch set on 'off'?";

class TalkHarness : public ShellHarness {
public:
    TalkHarness() : ShellHarness(false) {}
    // The simulated controller with these arguments; the program's COM1 is its port.
    std::string Controller(std::vector<std::string> args = {}) {
        sim_ = std::make_unique<sim::SimProcess>(std::move(args));
        return "-COM1:" + sim_->Path();
    }
    // Answers the login dialog with this login ID and password, and asks for the login.
    void LogInThroughDialog(const std::string& login_id, const std::string& password) {
        ui::TLoginResponse response;
        response.ok = true;
        response.login_id = login_id;
        response.password = password;
        dialog_.QueueResponse(response);
        app_.LoginTask().RequestLogin("TarvikOnline");
    }
    std::vector<std::string> DeviceNodes() {
        std::vector<std::string> names;
        for (const auto* node : app_.DeviceManager().Root().children) names.push_back(node->caption);
        return names;
    }
    std::unique_ptr<sim::SimProcess> sim_;
};

class TalkLoginTest : public ::testing::Test, public TalkHarness {};

TEST_F(TalkLoginTest, AutomaticLoginReachesTheControllerAndListsTheBox) {
    main_ini_ = Replace(main_ini_, "/Auto #0", "/Auto #1");
    Start({"-NoForm", "-NoAuto", Controller()});
    // -NoForm closes once the login ended, shutting the box down again.
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
    EXPECT_FALSE(app_.LoginTask().AutoLoginFailed());
    EXPECT_EQ(info_.Lines().back(), "Login process successfull completed!");
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"Box1"});
    // The login read the controller's parameters; the device's name parameter captions the box.
    EXPECT_EQ(app_.DeviceManager().GetDevice("Box1").Node().text, "TK40 Axis on COM1");
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(TalkLoginTest, SilentControllerEndsTheAutomaticLoginWithTheTimeOutAndStatus3) {
    main_ini_ = Replace(main_ini_, "/Auto #0", "/Auto #1");
    Start({"-NoForm", "-NoAuto", tarvik::testing::kShortResponseTimeOption, Controller({"--faults", "silent=1"})});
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

// The login's outcome by what its services could read. Too many failed parameter reads
// (refused, answers short or cut) fail it: the service's text is the login's, the box is
// removed and the run ends with status 3. A few refused parameters, or a controller that names
// no modules (no firmware: it must stay reachable to install one), only degrade it: it holds,
// and the status line says so.
TEST_F(TalkLoginTest, TheServicesDecideWhetherTheLoginHolds) {
    struct Case {
        const char* faults;
        int status;
        const char* text;  // the start of the login's error, or what the status line holds
    };
    const Case cases[] = {
        {"status=88:07", kExitStartupFailed, "couldn't start parameter service: "},
        {"short=88", kExitStartupFailed, "couldn't start parameter service: "},
        {"cut=88:2", kExitStartupFailed, "couldn't start parameter service: "},
        {"upid=4609:07", kExitOk, "Box1: 1 of "},
        {"status=25:05", kExitOk, "the controller names no modules"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.faults);
        TalkHarness run;
        run.main_ini_ = Replace(run.main_ini_, "/Auto #0", "/Auto #1");
        run.Start({"-NoForm", "-NoAuto", run.Controller({"--faults", c.faults})});
        ASSERT_TRUE(run.RunToClose(60000));
        EXPECT_EQ(run.app_.ExitStatus(), c.status);
        const std::vector<std::string>& lines = run.info_.Lines();
        ASSERT_GE(lines.size(), 2u);
        if (c.status == kExitOk) {
            EXPECT_EQ(lines.back(), "Login process successfull completed!");
            // Beside the start's progress, the status line says what the login lacks.
            const std::vector<std::string>& status = run.windows_.StatusMessages();
            EXPECT_TRUE(std::any_of(status.begin(), status.end(),
                                    [&](const std::string& m) { return m.find(c.text) != std::string::npos; }))
                << (status.empty() ? std::string("no status") : status.back());
            continue;
        }
        const std::string& error = run.app_.LoginTask().AutoLoginError();
        EXPECT_EQ(error.rfind(c.text, 0), 0u) << error;
        EXPECT_EQ(run.app_.DeviceManager().DeviceCount(), 0);
        EXPECT_EQ(lines.back(), "An error has occurred during the login process!");
        EXPECT_EQ(lines[lines.size() - 2], error);
    }
}

// A start script reading the controller for ever while the login fails: the read waiting then
// fails (or, when it ended first, the next one; or a read before the device is online is
// refused), the script ends, and the run ends with the login's status.
TEST_F(TalkLoginTest, AStartScriptWaitingOnTheControllerEndsWhenTheLoginFails) {
    main_ini_ = Replace(main_ini_, "/Auto #0", "/Auto #1");
    // Every fifth request unanswered: the login fails on a time-out while the script reads.
    program_.Write("s.sct",
                   "[B /found #0 def "
                   "[B [B 'Box1' TalkInterface /t exch def /found #1 def ] [B pop ] tryexcept found [B exitloop ] if 5 wait ] loop "
                   "[B 4096 t.ReadMemory 5 wait ] loop ]");
    Start({"-NoForm", "-NoAuto", "-Script:" + (program_ / "s.sct"),
           Controller({"--faults", "silent=5"})});
    ASSERT_TRUE(RunToClose(60000));
    EXPECT_EQ(app_.ExitStatus(), kExitStartupFailed);
    EXPECT_EQ(app_.StartScripts().Outcome(), TStartScripts::TOutcome::RuntimeError);
    bool told = false;
    for (const auto& call : ui_.MessageBoxCalls())
        told = told || (call.text.find("ReadMemory: ") != std::string::npos &&
                        (call.text.find(" is gone") != std::string::npos || call.text.find("device is not online") != std::string::npos));
    EXPECT_TRUE(told);
}

TEST_F(TalkLoginTest, WrongControllerPasswordThroughTheDialog) {
    Start({"-NoAuto", Controller()});
    ASSERT_TRUE(RunUntil([this] { return windows_.OpenWindowCount() == 1 && app_.LoginTask().State() == 1; }));
    LogInThroughDialog("USER", "guess");
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1; }));
    ASSERT_FALSE(ui_.MessageBoxCalls().empty());
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "Wrong password!");
    EXPECT_EQ(info_.Lines().back(), "An error has occurred during the login process!");
    EXPECT_TRUE(DeviceNodes().empty());
    // A second try with the right password is BOX1 again: the failed box is gone.
    LogInThroughDialog("USER", "");
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1 && !DeviceNodes().empty(); }));
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"BOX1"});
    EXPECT_EQ(app_.DeviceManager().GetDevice("BOX1").State(), devices::TDeviceState::Started);
}

// Logout frees the port: the box goes from the tree and a login at another access level on the
// same port works. Nothing is logged out while a login runs, nor a device that is not there.
TEST_F(TalkLoginTest, LogoutThenLoginAsServiceOnTheSamePort) {
    Start({"-NoAuto", Controller()});
    ASSERT_TRUE(RunUntil([this] { return windows_.OpenWindowCount() == 1 && app_.LoginTask().State() == 1; }));
    LogInThroughDialog("USER", "");
    EXPECT_FALSE(app_.LoginTask().RequestLogout("BOX1"));  // still logging in
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1 && !DeviceNodes().empty(); }));
    EXPECT_FALSE(app_.LoginTask().RequestLogout("BOX7"));

    ASSERT_TRUE(app_.LoginTask().RequestLogout("box1"));
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1 && app_.DeviceManager().DeviceCount() == 0; }));
    EXPECT_TRUE(DeviceNodes().empty());
    EXPECT_FALSE(closed_);  // the project window keeps the program open

    const size_t boxes = ui_.MessageBoxCalls().size();
    LogInThroughDialog("service", "");
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1 && !DeviceNodes().empty(); }));
    EXPECT_EQ(ui_.MessageBoxCalls().size(), boxes) << ui_.MessageBoxCalls().back().text;
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"BOX1"});
    devices::TDevice& box = app_.DeviceManager().GetDevice("BOX1");
    EXPECT_EQ(box.State(), devices::TDeviceState::Started);
    EXPECT_EQ(box.GetVariable("UserName"), "SERVICE");
}

// What "&Export ..." does on the logged-in controller writes a file that an offline login opens
// and loads.
TEST_F(TalkLoginTest, ExportedConfigurationOpensOffline) {
    Start({"-NoAuto", Controller()});
    ASSERT_TRUE(RunUntil([this] { return windows_.OpenWindowCount() == 1 && app_.LoginTask().State() == 1; }));
    ui::TLoginResponse online;
    online.ok = true;
    online.login_id = "USER";
    online.password = "";
    dialog_.QueueResponse(online);
    app_.LoginTask().RequestLogin("TarvikOnline");
    ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1 && app_.DeviceManager().DeviceExists("BOX1"); }));
    modules::TModuleService* box1 = modules::FindModuleService(app_.DeviceManager().GetDevice("BOX1"));
    ASSERT_NE(box1, nullptr);
    ASSERT_EQ(box1->ModuleCount(), 4);
    EXPECT_EQ(box1->GetServiceInfo("ProgramStartAddr"), "1056768");

    const std::string file = program_ / "export.tkc";
    bool saved = false;
    box1->SetConfigFileName(file);
    box1->SetCompletion([&](modules::TModuleService&, bool ok) { saved = ok; });
    box1->Save();
    ASSERT_TRUE(RunUntil([&] { return saved; }));
    EXPECT_EQ(modules::ReadConfiguration(file).trees,
              (std::vector<std::string>{"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"}));

    ui::TLoginResponse offline = online;
    offline.interface = ui::TLoginInterface::Offline;
    offline.file = file;
    dialog_.QueueResponse(offline);
    app_.LoginTask().RequestLogin("TarvikOnline");
    ASSERT_TRUE(RunUntil([this] {
        if (app_.LoginTask().State() != 1 || !app_.DeviceManager().DeviceExists("BOX2")) return false;
        const modules::TModuleService* m = modules::FindModuleService(app_.DeviceManager().GetDevice("BOX2"));
        return m && !m->Busy();
    }));
    devices::TDevice& box2 = app_.DeviceManager().GetDevice("BOX2");
    EXPECT_EQ(box2.State(), devices::TDeviceState::Started);
    EXPECT_EQ(modules::FindModuleService(box2)->ModuleCount(), 4);
    ASSERT_FALSE(ui_.MessageBoxCalls().empty());
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "The configuration was loaded successfully.");
}

}  // namespace
}  // namespace tarvik::shell::testing
