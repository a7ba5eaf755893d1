// The login task against the headless front end: interactive, offline, automatic and failing
// logins, box names, the dialog's checks and the progress trail.
#include <gtest/gtest.h>

#include "modules/module_service.h"
#include "platform/clock.h"
#include "runtime/timer.h"
#include "shell/login_task.h"
#include "shell/exit_status.h"
#include "shell_fixture.h"

namespace tarvik::shell::testing {
namespace {

using ui::TLoginInterface;
using ui::TLoginResponse;

// Builds a dialog answer as if OK was pressed; the interface stays at whatever TLoginResponse
// defaults to.
TLoginResponse Ok(std::string id, std::string password = "") {
    TLoginResponse r;
    r.ok = true;
    r.login_id = std::move(id);
    r.password = std::move(password);
    return r;
}

// An OK answer that picks the offline interface and names the configuration file to open.
TLoginResponse Offline(std::string file, std::string id, std::string password) {
    TLoginResponse r = Ok(std::move(id), std::move(password));
    r.interface = TLoginInterface::Offline;
    r.file = std::move(file);
    return r;
}

class LoginTaskTest : public ShellTest {
protected:
    // The fake service's call record is reached through the class, not an instance, so it is
    // cleared for each test to keep earlier starts and stops out of the expectations.
    LoginTaskTest() { devices::testing::TFakeService::Calls().clear(); }

    // Starts the program with its window and waits until the login task is idle.
    void StartWithWindow(std::vector<std::string> args = {"-NoAuto"}) {
        Start(args);
        // One open window and a login task at state 1 mean start-up has settled. An ASSERT failing
        // here returns only from this helper, so the calling test goes on.
        ASSERT_TRUE(RunUntil([this] { return windows_.OpenWindowCount() == 1 && app_.LoginTask().State() == 1; }));
    }
    // Asks for the login the project window's command asks for, and waits until it ended.
    void Login() {
        app_.LoginTask().RequestLogin("TarvikOnline");
        // RequestLogin returns before the dialog and the device start are done, so the loop runs
        // until the task is back at state 1.
        ASSERT_TRUE(RunUntil([this] { return app_.LoginTask().State() == 1; }));
    }
    std::vector<std::string> DeviceNodes() {
        std::vector<std::string> names;
        // Only the direct children of the tree's root are read, in order, so the result lists box
        // names in the order the logins made them.
        for (const auto* node : app_.DeviceManager().Root().children) names.push_back(node->caption);
        return names;
    }
    bool ModuleServiceBusy() {
        devices::TDeviceManager& manager = app_.DeviceManager();
        for (int i = 0; i < manager.DeviceCount(); ++i) {
            // Devices with no module service give null and are skipped; any single busy one makes
            // the answer busy.
            const modules::TModuleService* m = modules::FindModuleService(manager.GetDeviceAtIndex(i));
            if (m && m->Busy()) return true;
        }
        return false;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        // Keeps only the text of each recorded message box, in the order shown.
        for (const auto& call : ui_.MessageBoxCalls()) texts.push_back(call.text);
        return texts;
    }
    std::string WriteOfflineFile(const std::string& info) {
        // Puts the given entries inside the Info dictionary and overwrites the same saved.tkc each
        // time, so the cases of one test share one path.
        program_.Write("saved.tkc", "[D /Info [D " + info + " ] ]");
        return program_ / "saved.tkc";
    }
};

// Two logins in a row make BOX1 then BOX2. The id is stored upper-cased, the port is the dialog's
// first, and the info window is hidden once done.
TEST_F(LoginTaskTest, InteractiveLoginsNameTheBoxesInTurn) {
    StartWithWindow();
    EXPECT_EQ(windows_.Windows(), std::vector<std::string>{app_.Configuration().MainCaption()});
    dialog_.QueueResponse(Ok("user"));
    Login();
    dialog_.QueueResponse(Ok("Service"));
    Login();
    EXPECT_EQ(DeviceNodes(), (std::vector<std::string>{"BOX1", "BOX2"}));
    devices::TDevice& box2 = app_.DeviceManager().GetDevice("BOX2");
    EXPECT_EQ(box2.GetVariable("UserName"), "SERVICE");
    EXPECT_EQ(box2.GetVariable("PortName"), "COM1");
    EXPECT_EQ(box2.State(), devices::TDeviceState::Started);
    // Four lines: the wait notice, an unchecked second line, a blank line, then the completion
    // notice.
    ASSERT_EQ(info_.Lines().size(), 4u);
    EXPECT_EQ(info_.Lines()[0], "Please wait until the login process is completed!");
    EXPECT_EQ(info_.Lines()[2], " ");
    EXPECT_EQ(info_.Lines()[3], "Login process successfull completed!");
    EXPECT_FALSE(info_.Visible());
    // The dialog started from the stored LoginConfig and was shown with the password cleared.
    ASSERT_EQ(dialog_.Seen().size(), 2u);
    EXPECT_EQ(dialog_.Seen()[0].SelectedPortName(), "COM1");
    // Seen()[0] is the model before any answer, so USER here comes from the configuration, not
    // from the typed "user".
    EXPECT_EQ(dialog_.Seen()[0].login_id, "USER");
    EXPECT_EQ(windows_.InspectorShown(), 1);  // ShowObjectInspector 'TRUE', shown once
}

// Three answers serve one login. After each rejected OK the dialog is shown again, a box names the
// reason and the matching field is selected. Only the third answer creates a device.
TEST_F(LoginTaskTest, DialogStaysOpenUntilTheIdAndDeveloperPasswordAreRight) {
    StartWithWindow();
    dialog_.QueueResponse(Ok("GUEST"));
    dialog_.QueueResponse(Ok("developer", "RUDADADO"));
    dialog_.QueueResponse(Ok("developer", "rudadado"));
    Login();
    EXPECT_EQ(Boxes(), (std::vector<std::string>{"Unknown login ID!", "Wrong password!"}));
    EXPECT_EQ(dialog_.Selected(), (std::vector<ui::TLoginField>{ui::TLoginField::LoginID,
                                                                      ui::TLoginField::Password}));
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"BOX1"});
    EXPECT_EQ(app_.DeviceManager().GetDevice("BOX1").GetVariable("UserName"), "DEVELOPER");
}

// A profile other than TarvikOnline shows no dialog. Login() then shows the dialog, and with
// nothing queued the headless dialog answers Cancel, so no device is made.
TEST_F(LoginTaskTest, CancelAndOtherProfilesLogInNothing) {
    StartWithWindow();
    app_.LoginTask().RequestLogin("SomethingElse");
    EXPECT_EQ(dialog_.Shown(), 0);
    Login();  // no response queued: Cancel
    EXPECT_EQ(dialog_.Shown(), 1);
    EXPECT_EQ(app_.DeviceManager().DeviceCount(), 0);
}

struct OfflineCase {
    const char* info;
    const char* id;
    const char* password;
    const char* error;  // "" for success
};

TEST_F(LoginTaskTest, OfflineFilesAreCheckedBeforeAnyServiceStarts) {
    // Only version 3 opens: 2 is old, 4 is unknown, and 4 with a FirmwareRelease names that
    // release instead. SERVICE needs no password offline, but a typed one is refused. A stored
    // L1PW is compared with case, and the developer password is accepted.
    const OfflineCase cases[] = {
        {"/Version 2", "USER", "", "Login aborted!\r Old configuration format version! This configuration cannot be opened!"},
        {"/Version 4", "USER", "", "Login aborted!\r Unknown configuration format version! This configuration cannot be opened!"},
        {"/Version 4 /FirmwareRelease '7.1'", "USER", "",
         "Login aborted!\rThis configuration was set up with the software version: 7.1 and cannot be opened.\r"
         "Please update Tarvik Commander available from https://tarvik.example."},
        {"/Version 3", "SERVICE", "", ""},
        {"/Version 3", "service", "x", "Wrong password!"},
        {"/Version 3 /L1PW 'one'", "USER", "one", ""},
        {"/Version 3 /L1PW 'one'", "USER", "ONE", "Wrong password!"},
        {"/Version 3", "DEVELOPER", "rudadado", ""},
    };
    StartWithWindow();
    int boxes = 0;
    for (const OfflineCase& c : cases) {
        SCOPED_TRACE(c.info + std::string(" ") + c.id);
        // The front end's recorded calls are reset so each case sees only its own boxes. The
        // device manager is not reset, hence the count growing by one per case.
        ui_ = platform::THeadlessUI();
        devices::testing::TFakeService::Calls().clear();
        dialog_.QueueResponse(Offline(WriteOfflineFile(c.info), c.id, c.password));
        Login();
        // A file that passed is loaded by the new device's module service, which reports it.
        ASSERT_TRUE(RunUntil([this] { return !ModuleServiceBusy(); }));
        // A file that passed must give exactly the module service's success box, and a failed one
        // exactly its error.
        EXPECT_EQ(Boxes(), std::string(c.error).empty() ? std::vector<std::string>{"The configuration was loaded successfully."}
                                                         : std::vector<std::string>{c.error});
        // The device made by a failed login step stays listed; nothing was started for it.
        ++boxes;
        EXPECT_EQ(app_.DeviceManager().DeviceCount(), boxes);
        // A dialog login, passed or failed, leaves no preset file behind.
        EXPECT_TRUE(app_.LoginTask().PresetFile().empty());
        // The offline device's services start only when its file passed the checks.
        EXPECT_EQ(devices::testing::TFakeService::Calls().empty(), !std::string(c.error).empty());
    }
}

TEST_F(LoginTaskTest, MissingOfflineFileIsNamed) {
    StartWithWindow();
    // The box quotes the path exactly as the dialog gave it.
    dialog_.QueueResponse(Offline(program_ / "none.tkc", "USER", ""));
    Login();
    EXPECT_EQ(Boxes(), std::vector<std::string>{"File with name " + (program_ / "none.tkc") + " does not exist!"});
}

// With -TKC the dialog is preset to offline with the file and the interface locked. Once that file
// fails (version 2) the preset is dropped, so the next dialog lets the interface be chosen and an
// RS232 login starts normally.
TEST_F(LoginTaskTest, PresetFileThatFailsIsClearedSoLaterLoginsAreFree) {
    const std::string file = WriteOfflineFile("/Version 2");
    StartWithWindow({"-NoAuto", "-TKC:" + file});
    // With a window, the preset file goes through the dialog once, and the task is back at state 1
    // after the failure.
    ASSERT_TRUE(RunUntil([this] { return dialog_.Shown() == 1 && app_.LoginTask().State() == 1; }));
    EXPECT_EQ(dialog_.Seen()[0].file, file);
    EXPECT_EQ(dialog_.Seen()[0].interface, TLoginInterface::Offline);
    EXPECT_FALSE(dialog_.Seen()[0].interface_enabled);
    EXPECT_TRUE(app_.LoginTask().PresetFile().empty());
    TLoginResponse online = Ok("USER");
    online.interface = TLoginInterface::RS232;
    dialog_.QueueResponse(online);
    Login();
    EXPECT_TRUE(dialog_.Seen()[1].interface_enabled);
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"BOX1"});
    EXPECT_EQ(app_.DeviceManager().GetDevice("BOX1").State(), devices::TDeviceState::Started);
}

// Headless, -TKC opens the file offline at start as the first window would, without asking:
// the login is the dialog's as it stands ("USER", no password); its failure is the exit status.
TEST_F(LoginTaskTest, PresetFileOpensHeadless) {
    struct Case {
        const char* info;
        int status;
        const char* box;
    };
    const Case cases[] = {
        {"/Version 3", kExitOk, "The configuration was loaded successfully."},
        {"/Version 3 /L1PW 'one'", kExitStartupFailed, "Wrong password!"},
        {"/Version 2", kExitStartupFailed,
         "Login aborted!\r Old configuration format version! This configuration cannot be opened!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.info);
        // A fresh harness per case, because each run goes on to the program's close; the fixture's
        // own harness stays unused.
        ShellHarness run;
        run.program_.Write("saved.tkc", std::string("[D /Info [D ") + c.info + " ] ]");
        run.Start({"-NoForm", "-NoAuto", "-TKC:" + (run.program_ / "saved.tkc")});
        ASSERT_TRUE(run.RunToClose());
        // AutoLoginError is printed only to explain a mismatched status.
        EXPECT_EQ(run.app_.ExitStatus(), c.status) << run.app_.LoginTask().AutoLoginError();
        EXPECT_EQ(run.dialog_.Shown(), 0);
        ASSERT_EQ(run.ui_.MessageBoxCalls().size(), 1u);
        EXPECT_EQ(run.ui_.MessageBoxCalls()[0].text, c.box);
        // Only a file that opened shows its box in the project tree.
        EXPECT_EQ(run.app_.DeviceManager().Root().children.size(), c.status == kExitOk ? 1u : 0u);
    }
}

// With /Auto #1 and -NoForm the login runs without a dialog, as the stored USER on COM1, and the
// program closes itself after it succeeds.
TEST_F(LoginTaskTest, AutomaticLoginWithNoFormClosesAfterIt) {
    main_ini_ = Replace(main_ini_, "/Auto #0", "/Auto #1");
    Start({"-NoForm", "-NoAuto"});
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
    devices::TDevice& box = app_.DeviceManager().GetDevice("Box1");
    EXPECT_EQ(box.Node().text, "Box1 on COM1");
    EXPECT_EQ(box.GetVariable("UserName"), "USER");
    EXPECT_EQ(DeviceNodes(), std::vector<std::string>{"Box1"});
    // The fake service is started once by the login and stopped once at close.
    EXPECT_EQ(devices::testing::TFakeService::Calls(),
              (std::vector<std::string>{"start TalkService", "stop TalkService"}));  // shut down at close
    EXPECT_EQ(windows_.Windows().size(), 0u);
}

TEST_F(LoginTaskTest, FailedAutomaticLoginEndsWithStatus3AndRemovesTheDevice) {
    main_ini_ = Replace(main_ini_, "/Auto #0", "/Auto #1");
    // Mode 'Error' makes the fake Talk service fail to start. The device made for the login is
    // then removed, the info window ends on the error line with Close enabled, and the exit status
    // is a startup failure.
    main_ini_ = Replace(main_ini_, "/Caption 'Talk'", "/Caption 'Talk' /Mode 'Error'");
    Start({"-NoForm", "-NoAuto"});
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(app_.ExitStatus(), kExitStartupFailed);
    EXPECT_EQ(app_.DeviceManager().DeviceCount(), 0);
    EXPECT_EQ(info_.Lines().back(), "An error has occurred during the login process!");
    EXPECT_TRUE(info_.CloseEnabled());
}

// With -NoForm and -NoAuto and nothing else to do, the program exits with success at once, with no
// dialog and no output.
TEST_F(LoginTaskTest, NoFormNoAutoClosesAtOnce) {
    Start({"-NoForm", "-NoAuto"});
    ASSERT_TRUE(RunToClose());
    EXPECT_EQ(app_.ExitStatus(), kExitOk);
    EXPECT_EQ(dialog_.Shown(), 0);
    EXPECT_TRUE(out_.str().empty());
}

TEST_F(LoginTaskTest, ClosingTheLastWindowEndsTheProgram) {
    StartWithWindow();
    // Closing the only project window runs the close handler the harness installed, which quits
    // the loop.
    windows_.CloseProjectWindow(0);
    EXPECT_TRUE(RunToClose());
}

TEST_F(LoginTaskTest, ProgressTrailGrowsEvery250ms) {
    platform::FakeClock clock;
    struct Installed {
        // The guard uninstalls the fake clock even when an assertion returns early, so later tests
        // do not see it.
        explicit Installed(platform::Clock* c) { platform::Clock::Install(c); }
        ~Installed() { platform::Clock::Install(nullptr); }
    } installed(&clock);
    // Mode 'Pending' keeps the fake service starting, so the login stays in its wait while the
    // trail grows.
    main_ini_ = Replace(main_ini_, "/Caption 'Talk'", "/Caption 'Talk' /Mode 'Pending'");
    Start({"-NoAuto"});
    // Settles due timers and runs every queued task without the main loop, so time moves only when
    // the fake clock advances.
    auto drain = [this] {
        runtime::TMxTimerQueue::Current()->Settle();
        while (app_.Scheduler().Count() > 0) app_.Scheduler().Step();
    };
    drain();
    ASSERT_EQ(windows_.OpenWindowCount(), 1);
    dialog_.QueueResponse(Ok("USER"));
    app_.LoginTask().RequestLogin("TarvikOnline");
    drain();
    // The task stays at state 6, not back at 1, because the service never finishes starting; the
    // info window is shown with Close disabled.
    ASSERT_EQ(app_.LoginTask().State(), 6);
    EXPECT_EQ(info_.Shown(), 1);
    EXPECT_FALSE(info_.CloseEnabled());
    // In each pass, 249 ms after the last step the line still has i+1 marks, and one more
    // millisecond adds the next. After four passes, 1000 ms in, it has five.
    for (int i = 0; i < 4; ++i) {
        clock.Advance(249);
        drain();
        // One at once on entering the wait, then one per 250 ms.
        EXPECT_EQ(info_.Lines().back(), " " + std::string(static_cast<size_t>(i + 1), '>'));
        clock.Advance(1);
        drain();
    }
    EXPECT_EQ(info_.Lines().back(), " >>>>>");
}

}  // namespace
}  // namespace tarvik::shell::testing
