// The module service's online start against tarvik-sim: the information list walked from the
// login's flash base, the modules and the program node it names, the substitute question, a
// module without a description, and a walk that the link breaks off.
#include <filesystem>
#include <optional>

#include "modules/headless_configuration_ui.h"
#include "modules/module_environment.h"
#include "modules/module_service.h"
#include "platform/app_context.h"
#include "support/short_response_time.h"
#include "support/temp_dir.h"
#include "talk/talk_fixture.h"

namespace tarvik::modules {
namespace {

using talk::testing::TalkTest;

// TalkTest supplies the manager, the simulator and the Online, StartDevice, Sent and Logged
// helpers. This fixture adds the module services, a configuration window recorder and descriptions
// for the four trees the model usually names.
class OnlineStartTest : public TalkTest {
protected:
    OnlineStartTest() {
        RegisterModuleServices(*manager_);
        configuration_ui_entry_.emplace(platform::Provide<modules::TConfigurationUI>(windows_));
        for (const char* tree : {"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"}) {
            // create_directories does nothing once the folder exists, so repeating it on each pass
            // does no harm.
            std::filesystem::create_directories(firmware_.Path() / "Firmware" / "TK40");
            firmware_.Write(std::string("Firmware/TK40/") + tree + ".IN2", "[D /ModuleInfo [D /TreeLevel 1 ] ]");
        }
        // This environment has no language manager and an empty language function.
        module_environment_.emplace(modules::TModuleEnvironment{"Tarvik", firmware_.Path().string() + "/", (firmware_.Path() / "LOG" / "").string(), nullptr, {}});
    }
    // The environment is removed before the configuration UI entry, the reverse of the order they
    // were added.
    ~OnlineStartTest() override {
        module_environment_.reset();
        configuration_ui_entry_.reset();
    }

    // A model whose information list holds the program node and these modules.
    static std::string Model(const std::vector<std::string>& trees) {
        // The program node (Type 2) comes first, then one Type 5 node per tree name. Its StartAddr
        // $102000 is later reported in decimal as "1056768".
        std::string model = "[D /Firmware 'TK40 V3.8.0' /InfoList [A "
                            "[D /Type 2 /ShortName 'PROGRAM' /StartAddr $102000 /Version 3 /SubVersion 2 /TreeName '' ] ";
        for (const auto& t : trees)
            model += "[D /Type 5 /ShortName 'M' /StartAddr 0 /Version 1 /SubVersion 0 /TreeName '" + t + "' ] ";
        return model + "] ]";
    }
    // The module service is dereferenced without a check; the Online profile includes one. Passing
    // faults restarts the simulator with them.
    TModuleService& Login(const std::string& model, std::vector<std::string> faults = {}) {
        StartSim(std::move(faults), model);
        devices::TDevice& d = Online("BOX1", {{"PortName", "COM1"}});
        StartDevice(d);
        return *FindModuleService(d);
    }

    THeadlessConfigurationUI windows_;
    tarvik::testing::TempDir firmware_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> configuration_ui_entry_;
    std::optional<platform::TContextValue<modules::TModuleEnvironment>> module_environment_;
};

TEST_F(OnlineStartTest, FourModulesAndTheProgramStart) {
    // The tree names match the four descriptions written in the constructor exactly, so no
    // question is asked.
    TModuleService& m = Login(Model({"OS_TK40_V2S4", "MC_TK40_V3S2", "IF_TK40_V1S1", "APP_TK40_V1S0"}));
    EXPECT_EQ(m.Device().State(), devices::TDeviceState::Started);
    ASSERT_EQ(m.ModuleCount(), 4);
    EXPECT_EQ(m.Module(0).TreeName, "OS_TK40_V2S4");
    EXPECT_EQ(m.Module(3).TreeName, "APP_TK40_V1S0");
    EXPECT_EQ(m.Module(1).TreeLevel, 1);
    ASSERT_NE(m.Module(1).InfoNode, nullptr);
    EXPECT_EQ(m.Module(1).InfoNode->ShortName(), "M");
    // 0x102000 = 1048576 + 8192 = 1056768, the program node's start address in decimal.
    EXPECT_EQ(m.GetServiceInfo("ProgramStartAddr"), "1056768");
    EXPECT_TRUE(windows_.Messages().empty());
    // The walk: find-info from the flash base, one block read per node, until the controller's status.
    size_t finds = 0;
    // This counts the sent lines that begin with "25 ". With five nodes here (the program node and
    // four modules), six are expected.
    for (const std::string& line : Sent())
        if (line.rfind("25 ", 0) == 0) ++finds;
    EXPECT_EQ(finds, 6u);
}

// For the first login no answer is queued, and the device still starts with MC_TK40_V3S2.IN2 in
// place of V3S8.
TEST_F(OnlineStartTest, NewerFirmwareAsksAndYesLoadsTheEarlierDescription) {
    TModuleService& yes = Login(Model({"OS_TK40_V2S4", "MC_TK40_V3S8"}));
    ASSERT_EQ(windows_.Messages().size(), 1u);
    EXPECT_EQ(windows_.Messages()[0].text,
              "Controller was set up with software version: TK40 V3.8.0\r\rThe Tarvik software has not exactly the "
              "right ini files for your firmware!\rSome parameters may be invalid!\rDo you want to login anyway?\r");
    EXPECT_EQ(windows_.Messages()[0].details,
              "Controller parameters tree:\rOS_TK40_V2S4\rMC_TK40_V3S8\r\rAvailable INI files:\rOS_TK40_V2S4.IN2\r"
              "MC_TK40_V3S2.IN2\r\r");
    EXPECT_EQ(yes.Device().State(), devices::TDeviceState::Started);
    EXPECT_EQ(FileNameOf(yes.DescriptionFiles()[1]), "MC_TK40_V3S2.IN2");
    // The first device is stopped and deleted and the server torn down, so the second login can
    // start a new simulator and reuse the name BOX1.
    StopDevice(yes.Device());
    manager_->DeleteDevice(&yes.Device());

    TearDownServer();
    // No to the same question fails both the service and the device.
    windows_.QueueMessageResponse(platform::TMsgDlgResult::No);
    TModuleService& no = Login(Model({"OS_TK40_V2S4", "MC_TK40_V3S8"}));
    EXPECT_EQ(no.State(), devices::TServiceState::Error);
    EXPECT_EQ(no.Device().State(), devices::TDeviceState::Error);
}

TEST_F(OnlineStartTest, UnknownModuleAbortsTheLogin) {
    // XY_TK40_V1S0 has no description and no earlier sub-version, so the login ends with the abort
    // window instead of a question.
    TModuleService& m = Login(Model({"OS_TK40_V2S4", "XY_TK40_V1S0"}));
    EXPECT_EQ(m.Device().State(), devices::TDeviceState::Error);
    ASSERT_EQ(windows_.Messages().size(), 1u);
    EXPECT_EQ(windows_.Messages()[0].text,
              "Login aborted!\rController was set up with software version: TK40 V3.8.0!\rPlease update Tarvik from "
              "www.example.com.");
}

TEST_F(OnlineStartTest, ALinkStatusOrAShortAnswerFailsTheStart) {
    // A controller status on request 25 is logged with that status (B2h). A short answer is logged
    // as B1h.
    const std::pair<const char*, const char*> cases[] = {
        {"status=25:B2", "couldn't start module service: information list not read (status B2h)"},
        {"short=25", "couldn't start module service: information list not read (status B1h)"},
    };
    for (const auto& [fault, logged] : cases) {
        // The server is torn down before each login, including the first one in the loop.
        TearDownServer();
        TModuleService& m = Login(Model({"OS_TK40_V2S4"}), {"--faults", fault});
        EXPECT_EQ(m.State(), devices::TServiceState::Error) << fault;
        EXPECT_TRUE(Logged(logged)) << fault;
        // The device is deleted so the next case can create BOX1 again.
        manager_->DeleteDevice(&m.Device());
    }
}

// Node sizes are whole data words: 136 bytes cannot be read in words of 3 bytes.
TEST_F(OnlineStartTest, ANodeSizeTheGeometryCannotMeanFailsTheStart) {
    // This login passes its own LoginData, which gives the geometry the node size is checked
    // against.
    StartSim({}, Model({"OS_TK40_V2S4"}));
    devices::TDevice& d = Online("BOX1", {{"PortName", "COM1"}, {"LoginData", "040301FF"}});
    StartDevice(d);
    EXPECT_EQ(FindModuleService(d)->State(), devices::TServiceState::Error);
    EXPECT_EQ(d.State(), devices::TDeviceState::Error);
    EXPECT_TRUE(Logged("TInfoNodeList.ReadCurrentNode: node size error"));
}

TEST_F(OnlineStartTest, ASilentControllerMidWalkFailsTheStart) {
    // The login takes the first requests; the third find-info goes unanswered.
    server_->SetResponseTime(tarvik::testing::kShortResponseTimeMs);
    // This first login is only a probe: it records where in the sent list the third find-info
    // falls.
    TModuleService& probe = Login(Model({"OS_TK40_V2S4", "MC_TK40_V3S2"}));
    ASSERT_EQ(probe.Device().State(), devices::TDeviceState::Started);
    size_t nth = 0, finds = 0;
    const auto sent = Sent();
    for (size_t i = 0; i < sent.size(); ++i)
        if (sent[i].rfind("25 ", 0) == 0 && ++finds == 3) nth = i + 1;
    ASSERT_GT(nth, 0u);
    StopDevice(probe.Device());
    manager_->DeleteDevice(&probe.Device());
    TearDownServer();
    // This is the same model again, so the requests come in the same order and the silenced one is
    // the third find-info.
    TModuleService& m = Login(Model({"OS_TK40_V2S4", "MC_TK40_V3S2"}), {"--faults", "silent=" + std::to_string(nth)});
    EXPECT_EQ(m.State(), devices::TServiceState::Error);
    EXPECT_EQ(m.Device().State(), devices::TDeviceState::Error);
    // A controller that stays silent is logged with the same B2h status as an explicit status
    // answer.
    EXPECT_TRUE(Logged("couldn't start module service: information list not read (status B2h)"));
}

}  // namespace
}  // namespace tarvik::modules
