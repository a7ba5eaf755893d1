// The module service's start for offline devices: the configuration file's versions, its trees,
// the description files found for them, the substitute question and the missing-file window.
#include "modules/configuration_file.h"
#include "modules_fixture.h"
#include "script/objects/typed_access.h"

namespace tarvik::modules::testing {
namespace {

using platform::TMsgDlgResult;

// The Trees entries give TreeLevel 1 to both modules, but each module's TreeLevel comes from its
// description. The MC description has no ModuleInfo, so its fields keep their defaults, and
// Module(1).TreeLevel is 0.
TEST_F(ModulesTest, OfflineStartLoadsTheDescriptionOfEveryTree) {
    Describe("TK40/OS_TK40_V2S4.IN2",
             "[D /ModuleInfo [D /BaseName 'OS' /SubName 'TK40' /BetaInfo 'b' /Version 2 /SubVersion 4 /TreeID 7 "
             "/TreeLevel 1 ] /Units [A ] ]");
    Describe("TK40/MC_TK40_V3S2.IN2", "[D ]");  // ModuleInfo is optional
    // Version 3 is the format accepted at start; the other tests show 2 and 4 being refused.
    devices::TDevice& d = Offline(Configuration("a.tkc", "/Version 3 " + Trees({"OS_TK40_V2S4", "MC_TK40_V3S2"})));
    EXPECT_EQ(d.State(), devices::TDeviceState::Started);
    TModuleService& m = Modules(d);
    ASSERT_EQ(m.ModuleCount(), 2);
    const TModuleItem& os = m.Module(0);
    EXPECT_EQ(os.TreeName, "OS_TK40_V2S4");
    EXPECT_EQ(os.BaseName, "OS");
    EXPECT_EQ(os.SubName, "TK40");
    EXPECT_EQ(os.BetaInfo, "b");
    EXPECT_EQ(os.Version, 2);
    EXPECT_EQ(os.SubVersion, 4);
    EXPECT_EQ(os.TreeID, 7);
    EXPECT_EQ(os.TreeLevel, 1);
    // Description holds the whole parsed description file, not just its ModuleInfo.
    ASSERT_TRUE(os.Description);
    EXPECT_TRUE(os.Description->HasName("Units"));
    EXPECT_EQ(m.Module(1).TreeLevel, 0);
    EXPECT_EQ(m.GetServiceInfo("ProgramStartAddr"), "");  // offline: no program node
    EXPECT_TRUE(windows_.Messages().empty());
}

TEST_F(ModulesTest, OfflineStartRefusesOtherVersionsAndBadFiles) {
    struct Case {
        std::string name, body, shown, logged;
    };
    // Only version errors get a message box. The v4 case has a FirmwareRelease, but the start
    // still shows the generic unknown-version text. Malformed Info entries and parse errors are
    // only logged.
    const Case cases[] = {
        {"v2.tkc", "[D /Info [D /Version 2 ] ]", "Old configuration format version! This configuration cannot be imported!", ""},
        {"v4.tkc", "[D /Info [D /Version 4 /FirmwareRelease 'TK40 V9.0.0' ] ]",
         "Unknown configuration format version! This configuration cannot be imported!", ""},
        {"noinfo.tkc", "[D /Items [A ] ]", "", "(no Info dictionary)"},
        {"text.tkc", "[D /Info [D /Version 'three' ] ]", "", "(Info\\Version is not an integer)"},
        {"trees.tkc", "[D /Info [D /Version 3 /Trees 'x' ] ]", "", "(Info\\Trees is not an array of dictionaries with a TreeName)"},
        {"broken.tkc", "[D /Info [D /Version 3 ", "", "couldn't load file '"},
    };
    for (const Case& c : cases) {
        dir_.Write(c.name, c.body);
        // Counting the boxes before each case lets the check require exactly one new box per
        // refused file.
        const size_t boxes = ui_.MessageBoxCalls().size();
        devices::TDevice& d = Offline(dir_ / c.name);
        EXPECT_EQ(d.State(), devices::TDeviceState::Error) << c.name;
        EXPECT_EQ(Modules(d).State(), devices::TServiceState::Error) << c.name;
        if (!c.shown.empty()) {
            ASSERT_EQ(ui_.MessageBoxCalls().size(), boxes + 1) << c.name;
            EXPECT_EQ(ui_.MessageBoxCalls().back().text, c.shown);
        } else {
            EXPECT_TRUE(LoggedWith(c.logged)) << c.name;
        }
    }
    // A missing file is logged with the same "couldn't load file" text as a file that does not
    // parse, with the full path in quotes.
    devices::TDevice& missing = Offline(dir_ / "none.tkc");
    EXPECT_EQ(missing.State(), devices::TDeviceState::Error);
    EXPECT_TRUE(LoggedWith("couldn't load file '" + (dir_ / "none.tkc") + "'"));
}

// MC_TK40_V3S8 has no description, but MC_TK40_V3S1 differs only in sub-version, so the user is
// asked whether to open the configuration with it instead.
TEST_F(ModulesTest, SubstituteQuestionWordForWord) {
    Describe("TK40/OS_TK40_V2S4.IN2");
    Describe("TK40/MC_TK40_V3S1.IN2", "[D /ModuleInfo [D /SubVersion 1 ] ]");
    const std::string file = Configuration("a.tkc", "/Version 3 /FirmwareRelease 'TK40 V3.8.0' " +
                                                        Trees({"OS_TK40_V2S4", "MC_TK40_V3S8"}));
    windows_.QueueMessageResponse(TMsgDlgResult::No);
    devices::TDevice& refused = Offline(file);
    EXPECT_EQ(refused.State(), devices::TDeviceState::Error);
    // A refused question leaves no modules behind, not just a failed state.
    EXPECT_EQ(Modules(refused).ModuleCount(), 0);
    ASSERT_EQ(windows_.Messages().size(), 1u);
    const auto& asked = windows_.Messages()[0];
    EXPECT_EQ(asked.text,
              "This configuration was set up with software version: TK40 V3.8.0\r\rThe Tarvik software has not exactly "
              "the right ini files to open it!\rSome parameters may be invalid!\rDo you want to open anyway?\r");
    // The details list every tree and every IN2 file found, including OS_TK40_V2S4, which matched
    // exactly; lines are separated by "\r".
    EXPECT_EQ(asked.details,
              "Configuration parameters tree:\rOS_TK40_V2S4\rMC_TK40_V3S8\r\rAvailable INI files:\rOS_TK40_V2S4.IN2\r"
              "MC_TK40_V3S1.IN2\r\r");
    EXPECT_TRUE(asked.buttons == platform::TMsgDlgButtons({platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::No}));

    windows_.QueueMessageResponse(TMsgDlgResult::Yes);
    devices::TDevice& accepted = Offline(file);
    EXPECT_EQ(accepted.State(), devices::TDeviceState::Started);
    ASSERT_EQ(Modules(accepted).ModuleCount(), 2);
    // The loaded module reports sub-version 1 from the substitute file, not the 8 in its tree
    // name.
    EXPECT_EQ(Modules(accepted).Module(1).SubVersion, 1);  // the substitute's description
    EXPECT_EQ(FileNameOf(Modules(accepted).DescriptionFiles()[1]), "MC_TK40_V3S1.IN2");
}

// OS matches exactly and MC has an earlier substitute, but XY has nothing. The start aborts with a
// single OK-only window and asks no substitute question first, so exactly one message is recorded.
TEST_F(ModulesTest, MissingDescriptionAbortsWithTheUpdateWindow) {
    Describe("TK40/OS_TK40_V2S4.IN2");
    Describe("TK40/MC_TK40_V3S1.IN2");  // a substitute for one tree does not help the other
    devices::TDevice& d = Offline(Configuration(
        "a.tkc", "/Version 3 /FirmwareRelease 'R1' " + Trees({"OS_TK40_V2S4", "MC_TK40_V3S8", "XY_TK40_V1S0"})));
    EXPECT_EQ(d.State(), devices::TDeviceState::Error);
    ASSERT_EQ(windows_.Messages().size(), 1u);
    const auto& shown = windows_.Messages()[0];
    EXPECT_EQ(shown.text,
              "Login aborted!\rThis configuration was set up with software version: R1!\rPlease update Tarvik from "
              "www.example.com.");
    EXPECT_EQ(shown.details,
              "Configuration parameters tree:\rOS_TK40_V2S4\rMC_TK40_V3S8\rXY_TK40_V1S0\r\rAvailable INI files:\r"
              "OS_TK40_V2S4.IN2\rMC_TK40_V3S1.IN2\r\r");
    EXPECT_TRUE(shown.buttons == platform::TMsgDlgButtons({platform::TMsgDlgButton::OK}));
}

// The description is written directly under Firmware, not in TK40. The logged "couldn't load
// module" shows it is still found and read, so each case fails on content rather than on a missing
// file.
TEST_F(ModulesTest, BadDescriptionsFailTheStartNamingTheModule) {
    const std::pair<const char*, const char*> cases[] = {
        {"[A ]", "couldn't load module 'OS_TK40_V2S4' (the description is not a dictionary)"},
        {"[D /ModuleInfo [D /Version 'two' ] ]", "couldn't load module 'OS_TK40_V2S4' ("},
        {"[D /ModuleInfo [D /BaseName 5 ] ]", "couldn't load module 'OS_TK40_V2S4' ("},
        {"[D /ModuleInfo 5 ]", "couldn't load module 'OS_TK40_V2S4' ("},
        {"[D /ModuleInfo [D ", "couldn't load module 'OS_TK40_V2S4' ("},
    };
    const std::string file = Configuration("a.tkc", "/Version 3 " + Trees({"OS_TK40_V2S4"}));
    for (const auto& [text, logged] : cases) {
        Describe("OS_TK40_V2S4.IN2", text);
        // The log is cleared per case so a match cannot come from an earlier case.
        lines_.lines.clear();
        devices::TDevice& d = Offline(file);
        EXPECT_EQ(d.State(), devices::TDeviceState::Error) << text;
        EXPECT_EQ(Modules(d).ModuleCount(), 0) << text;
        EXPECT_TRUE(LoggedWith(logged)) << text;
    }
}

// A version 3 Info without Trees is not an error: the device starts with zero modules and only a
// debug line.
TEST_F(ModulesTest, OfflineWithoutTreesStartsWithoutModules) {
    devices::TDevice& d = Offline(Configuration("a.tkc", "/Version 3"));
    EXPECT_EQ(d.State(), devices::TDeviceState::Started);
    EXPECT_EQ(Modules(d).ModuleCount(), 0);
    EXPECT_TRUE(LoggedWith("module service: the configuration names no modules"));
}

// Only the service state and the log are checked for the unknown device type 'Gadget'.
TEST_F(ModulesTest, UnknownDeviceTypeFails) {
    devices::TDevice& d = manager_->CreateDevice("X", "Nothing");
    d.CreateServices();
    d.StartupServices([](devices::TDevice&) {});
    RunIdle();
    EXPECT_EQ(Modules(d).State(), devices::TServiceState::Error);
    EXPECT_TRUE(LoggedWith("couldn't start module service: unknown device type"));
}

}  // namespace
}  // namespace tarvik::modules::testing

namespace tarvik::modules::testing {
namespace {

// The shipped example configuration opens over the shipped descriptions of the simulated firmware,
// and its Trees agree with their ModuleInfo.
TEST_F(ModulesTest, ShippedExampleOpensOverTheShippedDescriptions) {
    // The program folder now points at the shipped data, so the descriptions come from its
    // Firmware folder, while logs still go to the temporary LOG folder.
    module_environment_.emplace(TModuleEnvironment{"Tarvik", std::string(TARVIK_DATA_DIR) + "/",
                                                   (dir_.Path() / "LOG" / "").string(), &languages_,
                                                   [] { return "English"; }});
    devices::TDevice& d = Offline(std::string(TARVIK_DATA_DIR) + "/Configurations/TKC/TK40-Example.tkc");
    ASSERT_EQ(d.State(), devices::TDeviceState::Started);
    TModuleService& m = Modules(d);
    ASSERT_EQ(m.ModuleCount(), 4);
    // The example file is read a second time on its own, so its Trees can be compared entry by
    // entry with the modules in the same order.
    const TConfigurationContent example = ReadConfiguration(std::string(TARVIK_DATA_DIR) + "/Configurations/TKC/TK40-Example.tkc");
    const auto* trees = script::Cast<script::TSLArray>(example.info->GetObjWithName("Trees"));
    for (int i = 0; i < m.ModuleCount(); ++i) {
        EXPECT_TRUE(m.Module(i).Description) << m.Module(i).TreeName;
        EXPECT_EQ(m.Module(i).TreeLevel,
                  script::GetInt(*script::Cast<script::TSLDictionary>(trees->GetObjAtIndex(i)), "TreeLevel"));
        // The tree name is cut before "_V": "OS_TK40_V2S4" becomes "OS_TK40", which must equal the
        // BaseName "OS" plus "_TK40".
        EXPECT_EQ(m.Module(i).BaseName + "_TK40", m.Module(i).TreeName.substr(0, m.Module(i).TreeName.find("_V")));
    }
    EXPECT_TRUE(windows_.Messages().empty());
}

}  // namespace
}  // namespace tarvik::modules::testing
