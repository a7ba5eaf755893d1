// The status service against tarvik-sim: the poll, misses and a lost connection, an exchanged
// controller, going offline (also when the device refuses), firmware start and stop, a stop of
// the service while a request is out, and installations that cannot run.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "modules/data_interface.h"
#include "modules/module_service.h"
#include "params/parameter_data_interface.h"
#include "params/parameter_service.h"
#include "platform/exception.h"
#include "scriptclasses/device_class_fixture.h"
#include "status/status_service.h"
#include "status/subsystem.h"
#include "support/short_response_time.h"

namespace tarvik::scriptclasses::testing {
namespace {

using modules::TStatusMarker;
using status::TStatusService;

class StatusServiceTest : public DeviceClassTest {
protected:
    StatusServiceTest() {
        subsystems_->Start(status::kSubsystem);
        server_->SetResponseTime(tarvik::testing::kShortResponseTimeMs);
    }

    // What the service held after each answer or miss, in order.
    struct Seen {
        uint16_t status;
        TStatusMarker marker;
        int missed;
        bool operator==(const Seen&) const = default;
    };

    TStatusService& Status(devices::TDevice& d) {
        TStatusService* s = status::FindStatusService(d);
        EXPECT_NE(s, nullptr);
        return *s;
    }
    // Logs "BOX1" in as Login does, watching its status service from before its start;
    // `before_start` runs once the services exist.
    devices::TDevice& LoginWatched(std::vector<std::string> args, const std::string& model = {},
                                   const std::function<void(devices::TDevice&)>& before_start = {}) {
        args.insert(args.end(), {"--firmware", std::string(TARVIK_DATA_DIR) + "/Firmware"});
        StartSim(std::move(args), model);
        devices::TDevice& d = Online("BOX1", {{"PortName", "COM1"}});
        TStatusService& s = Status(d);
        watch_ = s.RequestEnded.Subscribe([this, &s] { seen_.push_back({s.Status(), s.Marker(), s.MissedAnswers()}); });
        if (before_start) before_start(d);
        StartDevice(d);
        return d;
    }
    // Runs until the service took `n` answers (or misses) in all.
    void AwaitAnswers(TStatusService& s, uint64_t n) {
        RunUntil([&] { return s.Answers() >= n; });
    }
    // Runs the main scheduler for a while, whatever happens.
    void RunFor(int ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        RunUntil([&] { return std::chrono::steady_clock::now() >= end; }, ms + 5000);
    }
    int Requests(const std::string& bytes) {
        const std::vector<std::string> sent = Sent();
        return static_cast<int>(std::count(sent.begin(), sent.end(), bytes));
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> texts;
        for (const auto& call : ui_.MessageBoxCalls()) texts.push_back(call.text);
        return texts;
    }

    std::vector<Seen> seen_;
    runtime::TSubscription watch_;
};

TEST(StatusImages, EachStatusShowsItsImage) {
    struct Case {
        uint16_t status;
        TStatusMarker marker;
        int image;
    };
    for (const Case& c : std::vector<Case>{
             {1, TStatusMarker::NoAnswerYet, 88},
             {2, TStatusMarker::ConnectionLost, 88},
             {0xC000, TStatusMarker::ConnectionLost, 88},  // a marker wins over any word
             {0, TStatusMarker::None, 87},
             {0x4000, TStatusMarker::None, 87},            // running, but no valid state
             {1, TStatusMarker::None, 87},                 // a controller's word of 1 is no marker
             {0x8400, TStatusMarker::None, 122},
             {0xC400, TStatusMarker::None, 122},           // starting wins over running
             {0xE000, TStatusMarker::None, 121},
             {0xC000, TStatusMarker::None, 119},
             {0x8000, TStatusMarker::None, 120},
             {0xA003, TStatusMarker::None, 120},
         })
        EXPECT_EQ(status::StatusImage(c.status, c.marker), c.image) << std::hex << c.status;
}

TEST_F(StatusServiceTest, TwoMissesThenAnAnswerLeaveTheAnswersWord) {
    devices::TDevice& d = LoginWatched({"--faults", "mute=03:1:2"}, "[D /StatusWord $8003 ]");
    TStatusService& s = Status(d);
    ASSERT_EQ(s.State(), devices::TServiceState::Started);
    AwaitAnswers(s, 3);
    ASSERT_GE(seen_.size(), 3u);
    EXPECT_EQ(seen_[0], (Seen{1, TStatusMarker::NoAnswerYet, 1}));
    EXPECT_EQ(seen_[1], (Seen{1, TStatusMarker::NoAnswerYet, 2}));
    EXPECT_EQ(seen_[2], (Seen{0x8003, TStatusMarker::None, 0}));
    EXPECT_TRUE(s.StatusValid());
    EXPECT_TRUE(s.StatusBit(0) && s.StatusBit(1));
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(d.Node().image_index, 120);
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(StatusServiceTest, AControllerWordOfTwoIsNoLostConnection) {
    devices::TDevice& d = LoginWatched({}, "[D /StatusWord 2 ]");
    TStatusService& s = Status(d);
    AwaitAnswers(s, 1);
    EXPECT_EQ(seen_[0], (Seen{2, TStatusMarker::None, 0}));
    EXPECT_FALSE(s.ConnectionLost());
    EXPECT_EQ(d.Node().image_index, 87);
}

TEST_F(StatusServiceTest, ThreeMissesAskTheUserAndRetryPollsOn) {
    devices::TDevice& d = LoginWatched({"--faults", "mute=03:1:3"});
    TStatusService& s = Status(d);
    AwaitAnswers(s, 4);
    ASSERT_GE(seen_.size(), 4u);
    EXPECT_EQ(seen_[2], (Seen{2, TStatusMarker::ConnectionLost, 3}));
    // The headless answer is Retry: the misses start again and the next answer counts.
    EXPECT_EQ(seen_[3], (Seen{0x8000, TStatusMarker::None, 0}));
    ASSERT_EQ(ui_.MessageBoxCalls().size(), 1u);
    const auto& box = ui_.MessageBoxCalls()[0];
    EXPECT_EQ(box.text, "Connection to device '" + d.GetDisplayText() + "' lost!");
    EXPECT_EQ(box.caption, "Connection Lost");
    EXPECT_EQ(box.kind, platform::TMsgDlgKind::Warning);
    EXPECT_EQ(box.buttons, (platform::TMsgDlgButtons{platform::TMsgDlgButton::Retry, platform::TMsgDlgButton::GoOffline}));
    EXPECT_TRUE(Logged(box.text));
}

// The other controller's answers never become the status: after each Retry the marker is "lost"
// again at its next answer, until the user gives up.
TEST_F(StatusServiceTest, AnExchangedControllerIsReportedAndNotTaken) {
    devices::TDevice& d = LoginWatched({"--faults", "swap=2"}, "[D /StatusWord $8000 /SwapIdentity [A $0107 2 0 ] ]");
    TStatusService& s = Status(d);
    RunUntil([&] { return ui_.MessageBoxCalls().size() >= 2; });
    ui_.QueueResponse(platform::TMsgDlgResult::GoOffline);
    RunUntil([&] { return d.Type() == devices::TDeviceType::Offline && d.State() == devices::TDeviceState::Started; });
    RunUntil([&] { return s.PollState() == TStatusService::TPollState::Ready; });
    ASSERT_GE(seen_.size(), 3u);
    EXPECT_EQ(seen_[0], (Seen{0x8000, TStatusMarker::None, 0}));
    for (size_t i = 1; i + 1 < seen_.size(); ++i) EXPECT_EQ(seen_[i], (Seen{2, TStatusMarker::ConnectionLost, 0})) << i;
    EXPECT_EQ(seen_.back(), (Seen{0, TStatusMarker::None, 0})) << "gone offline";
    for (const std::string& text : BoxTexts())
        EXPECT_EQ(text, "COM1: Device has changed! Please reconnect the original device.");
    EXPECT_EQ(s.Status(), 0);
    EXPECT_EQ(s.Marker(), TStatusMarker::None);
    EXPECT_EQ(d.Node().image_index, 87);
    const int polls = Requests("03 00");
    RunFor(1200);
    EXPECT_EQ(Requests("03 00"), polls) << "an offline device is not polled";
}

// Answers the connection-lost question with Go Offline just after the device began to shut
// down by another way, so that it cannot go offline; records every box.
class ShutdownRacingUI final : public platform::TUserInterface {
public:
    explicit ShutdownRacingUI(devices::TDevice& device) : device_(device) {}
    platform::TMsgDlgResult MessageBox(platform::TMsgDlgKind kind, std::string_view text, platform::TMsgDlgButtons,
                                       std::string_view = {}) override {
        boxes.push_back({kind, std::string(text)});
        if (kind != platform::TMsgDlgKind::Warning) return platform::TMsgDlgResult::OK;
        if (device_.State() != devices::TDeviceState::Started) return platform::TMsgDlgResult::Retry;
        device_.ShutDownServices([this](devices::TDevice&) { shut_down = true; });
        return platform::TMsgDlgResult::GoOffline;
    }
    void Beep() override {}
    void OpenDocument(const std::string&) override {}

    std::vector<std::pair<platform::TMsgDlgKind, std::string>> boxes;
    bool shut_down = false;

private:
    devices::TDevice& device_;
};

// A device that cannot go offline at that moment: the user is told, the error logged, and the
// service polls on until the device stops it.
TEST_F(StatusServiceTest, AFailingGoOfflineIsShownAndPollingResumes) {
    std::unique_ptr<ShutdownRacingUI> racing_ui;
    std::optional<platform::TContextEntry> entry;
    devices::TDevice& d = LoginWatched({"--faults", "mute=03:1:1000"}, {}, [&](devices::TDevice& device) {
        racing_ui = std::make_unique<ShutdownRacingUI>(device);
        ui_entry_.reset();
        entry.emplace(platform::Provide<platform::TUserInterface>(*racing_ui));
    });
    TStatusService& s = Status(d);
    ShutdownRacingUI& racing = *racing_ui;
    RunUntil([&] { return racing.shut_down; }, 30000);
    ASSERT_GE(racing.boxes.size(), 2u);
    EXPECT_EQ(racing.boxes.back().first, platform::TMsgDlgKind::Error);
    EXPECT_EQ(racing.boxes.back().second, "Status service: couldn't go offline: TDevice.ChangeToOffline: device not ready");
    EXPECT_TRUE(Logged("Status service: couldn't go offline"));
    EXPECT_EQ(s.State(), devices::TServiceState::Stopped);
    EXPECT_EQ(d.Type(), devices::TDeviceType::Online);
    EXPECT_GE(s.Answers(), 4u) << "polling went on";
}

TEST_F(StatusServiceTest, StartSetsTheStartingBitAndStopClearsRunningBeforeTheNextPoll) {
    devices::TDevice& d = LoginWatched({}, "[D /StatusWord $8000 ]");
    TStatusService& s = Status(d);
    AwaitAnswers(s, 1);
    s.StartFirmware();
    EXPECT_TRUE(s.StartPending());
    RunUntil([&] { return s.StatusBit(10) || !s.StartPending(); });
    EXPECT_EQ(d.Node().image_index, 122);
    RunUntil([&] { return !s.StartPending(); });
    AwaitAnswers(s, s.Answers() + 1);
    EXPECT_EQ(s.Status(), 0xC000);
    EXPECT_TRUE(s.IsRunning());
    EXPECT_EQ(d.Node().image_index, 119);
    s.StopFirmware();
    RunUntil([&] { return !s.StopPending(); });
    EXPECT_FALSE(s.IsRunning());
    EXPECT_EQ(s.Status(), 0x8000);
    EXPECT_EQ(Sent().back(), "21") << "no status poll came between";
    EXPECT_EQ(Requests("20"), 1);
    s.ResetController();
    RunUntil([&] { return !s.ResetPending(); });
    EXPECT_EQ(Requests("22"), 1);
}

TEST_F(StatusServiceTest, AStartWithoutAProgramIsDropped) {
    std::string nodes;
    for (const char* t : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"})
        nodes += std::string("[D /Type 5 /ShortName 'M' /StartAddr 0 /Version 1 /SubVersion 0 /TreeName '") + t + "' ] ";
    devices::TDevice& d = LoginWatched({}, "[D /InfoList [A " + nodes + "] ]");
    TStatusService& s = Status(d);
    AwaitAnswers(s, 1);
    s.StartFirmware();
    RunUntil([&] { return !s.StartPending(); });
    EXPECT_TRUE(Logged("No executable firmware found"));
    AwaitAnswers(s, s.Answers() + 1);
    EXPECT_EQ(Requests("20"), 0);
    EXPECT_FALSE(s.StatusBit(10));
}

// A silent controller: the request out ends by its miss, and nothing follows it.
TEST_F(StatusServiceTest, AStopOfTheServiceWaitsForTheAnswerOut) {
    devices::TDevice& d = LoginWatched({"--faults", "mute=03:1:1000"});
    TStatusService& s = Status(d);
    RunUntil([&] { return s.PollState() == TStatusService::TPollState::Requesting; });
    const uint64_t answers = s.Answers();
    bool pending = false;
    s.Stop(pending);
    EXPECT_TRUE(pending);
    EXPECT_EQ(s.State(), devices::TServiceState::Stopping);
    RunUntil([&] { return s.State() == devices::TServiceState::Stopped; });
    EXPECT_EQ(s.Answers(), answers + 1);
    RunFor(1200);
    EXPECT_EQ(Requests("03 00"), static_cast<int>(answers + 1)) << "nothing is sent after the stop";
}

// Parameters as a configuration carries them: each load step notes whether the firmware ran.
class ParametersProbe final : public modules::TDataInterface {
public:
    explicit ParametersProbe(const TStatusService& status) : TDataInterface("Parameters"), status_(status) {}
    int TypeCount() const override { return 1; }
    std::string TypeName(int) const override { return Name(); }
    int ItemCount() const override { return 0; }
    void DescribeItem(int, modules::TDataItem&) override {}
    void Execute(modules::TDataControl& control) override {
        if (control.Kind == modules::TDataOperation::Load) running_at_load.push_back(status_.IsRunning());
    }
    std::vector<bool> running_at_load;

private:
    const TStatusService& status_;
};

// A configuration load with parameters asks the running firmware to stop: the status service
// sends the stop, and the parameters are written once its answer cleared the running bit.
TEST_F(StatusServiceTest, AConfigurationLoadStopsTheFirmwareFirst) {
    devices::TDevice& d = LoginWatched({}, "[D /StatusWord $C000 ]");
    TStatusService& s = Status(d);
    RunUntil([&] { return s.IsRunning(); });
    modules::TModuleService& modules = *modules::FindModuleService(d);
    ParametersProbe parameters(s);
    // The probe stands in for the parameter service's own interface of that name.
    modules.UnregisterDataInterface(params::FindParameterService(d)->DataInterface());
    modules.RegisterDataInterface(parameters);
    std::string trees;
    for (const char* tree : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"})
        trees += std::string("[D /TreeLevel 0 /TreeName '") + tree + "' ] ";
    const std::string file = (dir_ / "load.tkc").string();
    std::ofstream(file) << "[D /Info [D /Type 'Tarvik configuration' /Version 3 /Trees [A " << trees
                        << "] ] /Items [A [D /Info [D /Type 'Parameters' /Name 'System' ] /Value 'v' ] ] ]";
    std::optional<bool> result;
    modules.SetConfigFileName(file);
    modules.SetCompletion([&](modules::TModuleService&, bool ok) { result = ok; });
    modules.Load();
    RunUntil([&] { return result.has_value(); });
    modules.UnregisterDataInterface(parameters);
    EXPECT_TRUE(*result) << (ui_.MessageBoxCalls().empty() ? "" : ui_.MessageBoxCalls().back().text);
    EXPECT_EQ(Requests("21"), 1);
    EXPECT_EQ(parameters.running_at_load, (std::vector<bool>{false}));
}

TEST_F(StatusServiceTest, OnlyFirmwareImagesAreInstalled) {
    devices::TDevice& d = LoginWatched({});
    TStatusService& s = Status(d);
    try {
        s.InstallFirmware("Firmware\\TK40\\image.bin", false);
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "TStatusService.Setup: unknown file extension .BIN");
    }
    EXPECT_THROW(s.InstallFirmware("dir.h86\\image", false), Exception);
    EXPECT_FALSE(s.InstallationPending());
    // Accepted in any case; the script refuses a file that is not there, and polling goes on.
    s.InstallFirmware((dir_ / "missing.hx2").string(), false);
    EXPECT_TRUE(s.InstallationPending());
    EXPECT_THROW(s.InstallFirmware((dir_ / "other.h86").string(), false), Exception) << "one at a time";
    RunUntil([&] { return s.InstallationsEnded() == 1; });
    EXPECT_NE(s.InstallationResult().find("file not found"), std::string::npos) << s.InstallationResult();
    EXPECT_FALSE(s.InstallationPending());
    AwaitAnswers(s, s.Answers() + 1);
    EXPECT_EQ(s.Marker(), TStatusMarker::None);
}

// The script class: a method before Connect, a wait that times out, and a wait whose device is
// deleted meanwhile.
TEST_F(StatusServiceTest, TheClassFailsClearlyWithoutAServiceToAsk) {
    EXPECT_EQ(Run("StatusService /st exch def st.GetStatus"), "error: TStatusScriptObject.GetStatus: not connected");
    devices::TDevice& d = LoginWatched({"--faults", "mute=03:1:1000"});
    // A silent controller: the wait ends at its time limit.
    EXPECT_EQ(Run("StatusService /st exch def 'BOX1' st.Connect 50 st.WaitAnswer pop st.StatusValid"), "[S #0 ]");
    EXPECT_EQ(RunDeletingDevice("StatusService /st exch def 'BOX1' st.Connect 60000 st.WaitAnswer", &d),
              "error: TStatusScriptObject.WaitAnswer: the status service of 'BOX1' is gone");
}

}  // namespace
}  // namespace tarvik::scriptclasses::testing
