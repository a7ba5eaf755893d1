// The Talk service's login against tarvik-sim through the Talk server: the telegrams on the wire,
// the geometry learnt, and every way a login fails.
#include "talk_fixture.h"

namespace tarvik::talk::testing {
namespace {

// Telegrams of the login sequence as the transcript records them, shared by the cases below.
const std::string kFirmware = "30 48 07 20 20";
const std::string kUserRead = "50 19 E8 5D";
const std::string kServiceRead = "00 33 A8 3F";

TEST_F(TalkTest, LoginSequencesByUserLevel) {
    struct Case {
        std::string user, password, login_data;
        std::vector<std::string> sent;
    };
    // USER and service each read their own password record before the final 01; developer and an
    // empty name skip that read; nonempty LoginData skips the 01 and takes the geometry from that
    // string instead.
    const Case cases[] = {
        {"USER", "", "", {kFirmware, kUserRead, "01"}},
        {"service", "", "", {kFirmware, kServiceRead, "01"}},
        {"developer", "", "", {kFirmware, "01"}},
        {"", "", "", {kFirmware, "01"}},
        {"USER", "", "04020140", {kFirmware, kUserRead}},
    };
    StartSim();
    int n = 0;
    for (const Case& c : cases) {
        // Each case creates a new device name, because the devices of earlier cases stay in the
        // manager.
        devices::TDevice& d = Online("D" + std::to_string(n++), {{"UserName", c.user}, {"LoginData", c.login_data}});
        size_t before = Sent().size();
        StartDevice(d);
        TBasicTalkService& talk = Talk(d);
        EXPECT_EQ(d.State(), devices::TDeviceState::Started) << c.user << " " << talk.ErrorText();
        EXPECT_EQ(talk.State(), devices::TServiceState::Started);
        EXPECT_TRUE(talk.Online());
        EXPECT_EQ(talk.FirmwareText(), "TK40 V3.2.0");
        auto sent = Sent();
        EXPECT_EQ(std::vector<std::string>(sent.begin() + static_cast<std::ptrdiff_t>(before), sent.end()), c.sent) << c.user;
        TTalkGeometry g = talk.Geometry();
        EXPECT_EQ(g.AddrSize, 4);
        EXPECT_EQ(g.DataSize, 2);
        EXPECT_EQ(g.AddrIncrement, 1);
        // LoginData "04020140" is read as hex pairs: AddrSize 4, DataSize 2, AddrIncrement 1 and
        // MaxTelegram 0x40 = 64; the "05020140" case in LoginFailures shows the same reading.
        // Without the 01 telegram there is no device name.
        if (c.login_data.empty()) {
            EXPECT_EQ(g.MaxTelegram, 255);
            EXPECT_EQ(talk.DeviceName(), "TARVIK-SIM");
            EXPECT_EQ(talk.DeviceType(), 0x0107);
            EXPECT_EQ(talk.FlashBaseAddr(), 0x100000u);
        } else {
            EXPECT_EQ(g.MaxTelegram, 64);
            EXPECT_EQ(talk.InfoByte(), 0x20);
            EXPECT_EQ(talk.DeviceName(), "");
        }
        StopDevice(d);
        EXPECT_EQ(talk.State(), devices::TServiceState::Stopped);
        EXPECT_FALSE(talk.Connected());
    }
    // A successful login shows no message box.
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(TalkTest, LoginFailures) {
    // A short response time makes the silent case time out quickly.
    server_->SetResponseTime(tarvik::testing::kShortResponseTimeMs);
    struct Case {
        std::vector<std::string> sim_args;
        std::vector<std::pair<std::string, std::string>> vars;
        std::string error;
        std::vector<std::string> sent;
    };
    const std::string timeout =
        "Device time out!\rPort has been opened successfully but there was no response from the controller. "
        "\r\rPlease check: \r- COM port selection.\r- K2200 signal supply wiring.\r- Is the RS232 cable a 1:1 "
        "cable?\r- Is the S3.4 Interface Switch set on 'off'?";
    const Case cases[] = {
        {{}, {{"Password", "guess"}}, "Wrong password!", {kFirmware, kUserRead}},
        {{"--faults", "status=50:C0"}, {},
         "Login aborted! Firmware not supported!\rController was set up with the software version: TK40 V3.2.0!\r"
         "Download from www.example.com.",
         {kFirmware, kUserRead}},
        {{"--faults", "silent=1"}, {}, timeout, {kFirmware}},
        {{"--faults", "status=30:09"}, {}, "Device error: 09!\r", {kFirmware}},
        {{}, {{"UserName", "guest"}}, "Unknown login ID!", {}},
        {{}, {{"LoginData", "0402014"}}, "Login aborted! Invalid device geometry. LoginData '0402014'", {kFirmware, kUserRead}},
        {{}, {{"LoginData", "05020140"}},
         "Login aborted! Invalid device geometry. AddrSize 5, DataSize 2, AddrIncrement 1, MaxTelegram 64",
         {kFirmware, kUserRead}},
    };
    // Each case gets a fresh server and simulator, so Sent() is compared as a whole list.
    for (const Case& c : cases) {
        TearDownServer();
        StartSim(c.sim_args);
        devices::TDevice& d = Online("D", c.vars);
        StartDevice(d);
        TBasicTalkService& talk = Talk(d);
        EXPECT_EQ(d.State(), devices::TDeviceState::Error) << c.error;
        // After the failure the service closes the device it opened and ends stopped.
        RunUntil([&] { return talk.Step() == 0 && !talk.Connected(); });
        EXPECT_EQ(talk.ErrorText(), c.error);
        EXPECT_EQ(Sent(), c.sent) << c.error;
        ASSERT_FALSE(ui_.MessageBoxCalls().empty());
        EXPECT_EQ(ui_.MessageBoxCalls().back().text, c.error);
        EXPECT_EQ(ui_.MessageBoxCalls().back().kind, platform::TMsgDlgKind::Error);
        // Every failure is shown in an error box and also logged with the "***ERROR: " prefix.
        EXPECT_TRUE(Logged("***ERROR: " + c.error));
        EXPECT_FALSE(talk.Online());
        manager_->DeleteDevice(&d);
        RunUntil([] { return true; });
    }
}

// The missing end of a short login answer reads as 0; only a geometry that results invalid fails.
TEST_F(TalkTest, AShortLoginAnswerReadsItsMissingBytesAsZero) {
    struct Case {
        std::string cut;
        uint32_t flash_base;
        std::string name, error;
    };
    // Each cut shortens the answer to the 01 login telegram; the longer the cut, the more trailing
    // fields read as zero, until AddrIncrement and MaxTelegram become 0 and the geometry is
    // rejected.
    const Case cases[] = {
        {"01:4", 0x100000, "TARVIK-SIM", ""},  // the name's trailing zeros
        {"01:20", 0, "", ""},                  // up to the words: no flash base, no name
        {"01:30", 0, "", "Login aborted! Invalid device geometry. AddrSize 4, DataSize 2, AddrIncrement 0, MaxTelegram 0"},
    };
    for (const Case& c : cases) {
        TearDownServer();
        StartSim({"--faults", "cut=" + c.cut});
        devices::TDevice& d = Online("D", {{"UserName", "developer"}});
        StartDevice(d);
        TBasicTalkService& talk = Talk(d);
        EXPECT_EQ(talk.ErrorText(), c.error) << c.cut;
        EXPECT_EQ(talk.Online(), c.error.empty()) << c.cut;
        if (c.error.empty()) {
            EXPECT_EQ(talk.Geometry().MaxTelegram, 255) << c.cut;
            EXPECT_EQ(talk.FlashBaseAddr(), c.flash_base) << c.cut;
            EXPECT_EQ(talk.DeviceName(), c.name) << c.cut;
            StopDevice(d);
        } else {
            // The failed login's close has to finish before the device is deleted.
            RunUntil([&] { return talk.Step() == 0 && !talk.Connected(); });
        }
        manager_->DeleteDevice(&d);
        RunUntil([] { return true; });
    }
}

// A failed login closes the device it opened; a shutdown while that close runs waits for it
// instead of closing again, so no second answer finds the device, or the service, gone.
TEST_F(TalkTest, AFailedLoginShutDownWhileItsCloseRunsClosesOnce) {
    StartSim();
    devices::TDevice& d = Online("D", {{"Password", "guess"}});
    StartDevice(d);
    TBasicTalkService& talk = Talk(d);
    ASSERT_EQ(talk.ErrorText(), "Wrong password!");
    // StopDevice is called while the close of the failed login is still in its steps (9 or 10).
    ASSERT_TRUE(talk.Step() == 9 || talk.Step() == 10) << int(talk.Step());
    StopDevice(d);
    EXPECT_EQ(talk.State(), devices::TServiceState::Stopped);
    EXPECT_FALSE(talk.Connected());
    manager_->DeleteDevice(&d);
    // Time for a second close's answer to come back, were one sent.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    // Keeps stepping for 300 ms, so that any answer to a second close would have arrived and been
    // logged.
    RunUntil([&] { return std::chrono::steady_clock::now() > until; });
    EXPECT_EQ(ui_.MessageBoxCalls().size(), 1u);
    // Neither log text shows up, so no answer found its device or step missing.
    for (const auto& line : lines_.lines) {
        EXPECT_EQ(line.find("doesn't exist"), std::string::npos) << line;
        EXPECT_EQ(line.find("only in step"), std::string::npos) << line;
    }
    // The port is free again.
    devices::TDevice& again = Online("E", {});
    StartDevice(again);
    EXPECT_TRUE(Talk(again).Online()) << Talk(again).ErrorText();
}

// The texts name the CAN checks when the device's port is "CAN"; here an RS232 driver serves
// that name, since the texts depend on the port name alone. 0xC0 is the firmware text only on
// the password read.
TEST_F(TalkTest, OnThePortNamedCanTheErrorTextsAreTheCanOnes) {
    server_->SetResponseTime(tarvik::testing::kShortResponseTimeMs);
    struct Case {
        std::string fault, error;
    };
    const Case cases[] = {
        {"silent=1",
         "Device time out!\rPort has been opened successfully but there was no response from the controller. "
         "\r\rPlease check: \r- K2200 Signal supply wiring.\r- CAN ID.\r- Is S3.3 CAN Term set on 'on'?\r"},
        {"status=30:C0", "Device error: C0!\rCAN link device cannot be accessed! (for more details open the REZEdod manager)."},
    };
    for (const Case& c : cases) {
        TearDownServer();
        // The simulator is put on a port named CAN so that the CAN versions of the texts are
        // chosen.
        sim_ = std::make_unique<sim::SimProcess>(std::vector<std::string>{"--faults", c.fault});
        links::ProcessPortNames().SetPath("CAN", sim_->Path());
        server_->AddPort("CAN", std::make_unique<links::TRsDriver>("CAN", 38400));
        devices::TDevice& d = Online("D", {{"PortName", "CAN"}});
        StartDevice(d);
        EXPECT_EQ(d.State(), devices::TDeviceState::Error);
        EXPECT_EQ(Talk(d).ErrorText(), c.error);
        ASSERT_FALSE(ui_.MessageBoxCalls().empty());
        EXPECT_EQ(ui_.MessageBoxCalls().back().text, c.error);
        RunUntil([&] { return Talk(d).Step() == 0 && !Talk(d).Connected(); });
        manager_->DeleteDevice(&d);
    }
    // Restores the CAN path so later tests see the default mapping, as the fixture's destructor
    // does for COM1.
    links::ProcessPortNames().SetPath("CAN", "CAN");
}

TEST_F(TalkTest, AFailedOpenEndsInErrorAndItsStopLeavesAnotherDeviceOpen) {
    StartSim();
    // With LoginData the first device logs in without the 01 telegram and keeps COM1 open.
    devices::TDevice& first = Online("First", {{"LoginData", "04020140"}});
    StartDevice(first);
    ASSERT_EQ(Talk(first).State(), devices::TServiceState::Started);
    ASSERT_EQ(Talk(first).DeviceIndex(), 0u);
    devices::TDevice& second = Online("Second", {});
    StartDevice(second);
    EXPECT_EQ(Talk(second).State(), devices::TServiceState::Error);
    // The second open fails because the server already has COM1 taken, and the text is shown as an
    // error box.
    EXPECT_EQ(Talk(second).ErrorText(), "TalkServer: port COM1 is occupied");
    ASSERT_FALSE(ui_.MessageBoxCalls().empty());
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "TalkServer: port COM1 is occupied");
    EXPECT_FALSE(Talk(second).Connected());
    // Stopping the failed device must not close the device the first one holds open.
    StopDevice(second);
    EXPECT_EQ(Talk(second).State(), devices::TServiceState::Stopped);
    // The first device is still open: a telegram still reaches the controller.
    TBasicTalkService& talk = Talk(first);
    std::unique_ptr<TTalkActor> actor = client_->NewActor();
    // A word read at 0x10 through the first device's service checks that its connection still
    // answers.
    talk.ReadWord().Add(*actor, 0x10, 0);
    bool done = false;
    actor->OnDone = [&](TTalkActor&) { done = true; };
    actor->Execute();
    RunUntil([&] { return done; });
    actor->Reset();
    EXPECT_EQ(actor->Status(), 0);
    client_->ReleaseActor(actor);
}

// An offline-profile device starts without any simulator and stays offline.
TEST_F(TalkTest, AnOfflineDeviceStartsAtOnce) {
    devices::TDevice& d = Online("Off", {}, "TarvikOffline");
    StartDevice(d);
    EXPECT_EQ(Talk(d).State(), devices::TServiceState::Started);
    EXPECT_FALSE(Talk(d).Online());
}

}  // namespace
}  // namespace tarvik::talk::testing
