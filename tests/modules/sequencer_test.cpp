// The save and load sequencers with two fake data interfaces (one for online devices only) and
// the headless windows: the order of the steps, cancelling, dropped items, the texts of a load,
// the wait for the firmware to stop, failures inside an interface, and a save loaded back.
#include <algorithm>
#include <fstream>
#include <optional>

#include "modules/configuration_file.h"
#include "modules/import_warnings.h"
#include "modules_fixture.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "script/objects/typed_access.h"

namespace tarvik::modules::testing {
namespace {

using platform::TMsgDlgButton;
using platform::TMsgDlgResult;

// Gives the labels used in the trace; "?" is only returned for a value outside the five kinds.
const char* KindName(TDataOperation kind) {
    switch (kind) {
        case TDataOperation::Save: return "save";
        case TDataOperation::Load: return "load";
        case TDataOperation::Prepare: return "prepare";
        case TDataOperation::PrepareLoad: return "prepare-load";
        case TDataOperation::Finish: return "finish";
    }
    return "?";
}

// Each call's first step is recorded in a trace shared with the other interfaces, which shows the
// order across interfaces. The public fields let a test make it wait, fail on one kind, or attach
// a tree name to saved items.
class FakeInterface final : public TDataInterface {
public:
    FakeInterface(std::string name, std::vector<std::string> items, std::vector<std::string>& trace,
                  uint8_t allowed = kAllowOnline | kAllowOffline)
        : TDataInterface(name, allowed), items_(std::move(items)), trace_(trace) {}

    // There is one type, named after the interface; any other index throws.
    int TypeCount() const override { return 1; }
    std::string TypeName(int index) const override {
        if (index != 0) throw Exception("index out of bounds");
        return Name();
    }
    int ItemCount() const override { return static_cast<int>(items_.size()); }
    // The Info written here is what the saved file's items carry: Type (the interface name),
    // Version 1, Name (the item) and Path. at() throws on an index outside the list.
    void DescribeItem(int index, TDataItem& item) override {
        script::TSLDictionary& info = item.GetInfoDict();
        script::SetStr(info, "Type", Name());
        script::SetInt(info, "Version", 1);
        script::SetStr(info, "Name", items_.at(static_cast<size_t>(index)));
        script::SetStr(info, "Path", "Configuration");
    }
    void Execute(TDataControl& control) override {
        const std::string item = control.Item ? ":" + control.Item->Name() : "";
        // The trace is only written at step 0, so a call resumed after a wait is not recorded
        // twice.
        if (control.Step == 0) trace_.push_back(Name() + ":" + KindName(control.Kind) + item);
        // The exception comes after the trace line, so the trace still shows the step that failed.
        if (control.Kind == fail_on) throw Exception(Name() + " failed");
        if (control.Kind == TDataOperation::Save) {
            // The first call asks to be called again at step 1 and waits. After ContinueWait, the
            // repeated call has Step 1 and falls through to write the value.
            if (wait_on_save && control.Step == 0) {  // as an interface that fetches its data first
                control.Step = 1;
                control.again = true;
                control.Wait(this);
                waiting = true;
                return;
            }
            // Setting again to false marks the item as done.
            control.again = false;
            script::SetStr(control.Item->Data(), "Value", "value of " + control.Item->Name());
            // When tree is set, each saved item gets the same ParameterTreeData/TreeName shape
            // that the tree-matching test writes by hand.
            if (!tree.empty()) {
                auto data = script::New<script::TSLDictionary>();
                script::SetStr(*data, "TreeName", tree);
                control.Item->Data().SetObjWithName("ParameterTreeData", data.get());
            }
        }
        // For a load, the Value of each item that reaches this interface is kept in order, which
        // shows what was delivered and what was dropped.
        if (control.Kind == TDataOperation::Load) loaded.push_back(script::GetStr(control.Item->Data(), "Value"));
    }
    void ContinueWait() {
        // The flag is cleared before Continue, so a new wait started by the resumed sequence (the
        // next item) sets it again.
        waiting = false;
        Control->Continue(this);
    }

    std::vector<std::string> loaded;
    std::string tree;
    bool wait_on_save = false;
    bool waiting = false;
    std::optional<TDataOperation> fail_on;

private:
    std::vector<std::string> items_;
    std::vector<std::string>& trace_;
};

class SequencerTest : public ModulesTest {
protected:
    // The source configuration names exactly the two trees described here, so every Device()
    // starts without a question.
    SequencerTest() {
        Describe("TK40/OS_TK40_V2S4.IN2");
        Describe("TK40/MC_TK40_V3S2.IN2");
        source_ = Configuration("device.tkc", "/Version 3 /FirmwareRelease 'TK40 V3.2.0' " +
                                                  Trees({"OS_TK40_V2S4", "MC_TK40_V3S2"}));
    }
    // The devices go while the interfaces they hold still exist.
    ~SequencerTest() override { manager_.reset(); }
    // The interfaces are registered on each new device; they outlive the devices because the
    // destructor removes the manager first.
    TModuleService& Device(const std::string& profile = "Offline") {
        devices::TDevice& d = Offline(source_, profile);
        EXPECT_EQ(d.State(), devices::TDeviceState::Started);
        TModuleService& m = Modules(d);
        m.RegisterDataInterface(alpha_);
        m.RegisterDataInterface(beta_);
        return m;
    }
    // Runs the operation to its end; answers its success.
    bool Run(TModuleService& m, bool save, const std::string& file) {
        // result stays empty unless the completion runs during RunIdle. In that case the
        // expectation fails and false is returned.
        std::optional<bool> result;
        m.SetConfigFileName(file);
        m.SetCompletion([&](TModuleService&, bool ok) { result = ok; });
        if (save) m.Save();
        else m.Load();
        RunIdle();
        EXPECT_TRUE(result.has_value());
        EXPECT_FALSE(m.Busy());
        return result.value_or(false);
    }
    // These are the file names in the LOG folder, where imports write their logs.
    std::vector<std::string> LogFiles() const {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir_.Path() / "LOG")) names.push_back(e.path().filename());
        return names;
    }

    // trace_ is declared before alpha_ and beta_, so it already exists when they take a reference
    // to it.
    std::vector<std::string> trace_;
    FakeInterface alpha_{"Alpha", {"a1", "a2"}, trace_};
    FakeInterface beta_{"Beta", {"b1"}, trace_, kAllowOnline};
    std::string source_;
};

TEST_F(SequencerTest, SaveThenLoadRunsEveryKindInOrderAndGivesEqualItems) {
    TModuleService& m = Device();
    EXPECT_TRUE(Run(m, true, dir_ / "out.tkc"));
    // A save runs prepare for each interface, then save for each item in registration and item
    // order, then finish for each interface.
    EXPECT_EQ(trace_, (std::vector<std::string>{"Alpha:prepare", "Beta:prepare", "Alpha:save:a1", "Alpha:save:a2",
                                                "Beta:save:b1", "Alpha:finish", "Beta:finish"}));
    ASSERT_EQ(windows_.Logs().size(), 1u);
    EXPECT_EQ(windows_.Logs()[0]->title, "Save");
    ASSERT_EQ(windows_.Selections().size(), 1u);
    const auto& offered = windows_.Selections()[0].offered;
    // On this offline device, the save still offers Beta's online-only item: three entries, a1 and
    // a2 grouped under Alpha and b1 under Beta.
    ASSERT_EQ(offered.size(), 3u);
    EXPECT_EQ(offered[0].group, "Alpha");
    EXPECT_EQ(offered[2].group, "Beta");
    EXPECT_EQ(offered[2].name, "b1");

    const TConfigurationContent saved = ReadConfiguration(dir_ / "out.tkc");
    EXPECT_EQ(saved.version, 3);
    EXPECT_EQ(script::GetStr(*saved.info, "Type"), "Tarvik configuration");
    EXPECT_EQ(saved.trees, (std::vector<std::string>{"OS_TK40_V2S4", "MC_TK40_V3S2"}));
    EXPECT_EQ(script::GetInt(*saved.info, "ControllerType"), 0);  // no parameter service: 0 and '' with a warning
    EXPECT_EQ(script::GetStr(*saved.info, "L1PW"), "");
    EXPECT_TRUE(LoggedWith("no parameter service"));
    // All three offered items are saved, since no selection was queued.
    ASSERT_EQ(saved.items.size(), 3u);

    trace_.clear();
    EXPECT_TRUE(Run(m, false, dir_ / "out.tkc"));
    // Beta allows online devices only: its item is dropped on this offline one.
    EXPECT_EQ(trace_, (std::vector<std::string>{"Alpha:prepare", "Beta:prepare", "Alpha:prepare-load:a1",
                                                "Alpha:prepare-load:a2", "Alpha:load:a1", "Alpha:load:a2",
                                                "Alpha:finish", "Beta:finish"}));
    EXPECT_EQ(alpha_.loaded, (std::vector<std::string>{"value of a1", "value of a2"}));
    EXPECT_TRUE(beta_.loaded.empty());
    // Only Alpha's two items are offered for the load.
    EXPECT_EQ(windows_.Selections().back().offered.size(), 2u);
    ASSERT_FALSE(ui_.MessageBoxCalls().empty());
    // "loaded." is the language table's ImportSuccessfully text.
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "loaded.");
    // Exactly one import log is written, by the load; the save wrote none.
    EXPECT_EQ(LogFiles().size(), 1u);
    EXPECT_EQ(ImportWarnings().ConfigFileName(), dir_ / "out.tkc");
}

TEST_F(SequencerTest, InfoTakesTheParameterServicesTextsAndValues) {
    TModuleService& m = Device("OfflineWithParameters");
    // An empty selection saves no items, but the Info block is still filled from the parameter
    // service.
    windows_.QueueSelection(std::vector<std::string>{});
    ASSERT_TRUE(Run(m, true, dir_ / "out.tkc"));
    const TConfigurationContent saved = ReadConfiguration(dir_ / "out.tkc");
    const script::TSLDictionary& info = *saved.info;
    // DeviceType, ControllerType and the software names come from the texts and values
    // FakeParameterService answers. ParameterValue:8 gives 4000, and ParameterText:1120 gives the
    // MC entry.
    EXPECT_EQ(script::GetStr(info, "DeviceType"), "TK40-SIM");
    EXPECT_EQ(script::GetInt(info, "ControllerType"), 4000);
    EXPECT_EQ(script::GetInt(info, "ControllerVersion"), 0);  // not a number: 0 and a warning
    EXPECT_TRUE(LoggedWith("no value for parameter 1: 0 saved"));
    EXPECT_FALSE(LoggedWith("no parameter service"));
    const auto& software = *script::Cast<script::TSLDictionary>(info.GetObjWithName("Software"));
    const auto& mc = *script::Cast<script::TSLDictionary>(software.GetObjWithName("MC_Info"));
    EXPECT_EQ(script::GetStr(mc, "SoftwareName"), "MC_TK40_V3S2");
    EXPECT_EQ(script::GetStr(mc, "TreeName"), "MC_TK40_V3S2");
    EXPECT_EQ(script::GetStr(info, "L1PW"), "user");
    // ParameterText:3269 answers an empty string, which is saved as it is.
    EXPECT_EQ(script::GetStr(info, "L2PW"), "");
    EXPECT_EQ(script::GetStr(info, "FirmwareRelease"), "TK40 V3.2.0");
    EXPECT_TRUE(saved.items.empty());
    // What the shipped example holds is what a save of the simulated controller writes.
    EXPECT_EQ(script::GetStr(info, "Type"), "Tarvik configuration");
}

TEST_F(SequencerTest, AnInterfaceThatWaitsIsContinuedWhereItLeftOff) {
    TModuleService& m = Device();
    // Each saved Alpha item now waits once, so the save needs two continuations before it
    // completes.
    alpha_.wait_on_save = true;
    std::optional<bool> result;
    m.SetConfigFileName(dir_ / "out.tkc");
    m.SetCompletion([&](TModuleService&, bool ok) { result = ok; });
    m.Save();
    RunIdle();
    ASSERT_TRUE(alpha_.waiting);
    // After the first RunIdle the save is parked on a1's wait, and no completion has run.
    EXPECT_FALSE(result);
    alpha_.ContinueWait();
    RunIdle();
    ASSERT_TRUE(alpha_.waiting);  // the second item waits too
    alpha_.ContinueWait();
    RunIdle();
    ASSERT_TRUE(result.has_value());
    EXPECT_TRUE(*result);
    const TConfigurationContent saved = ReadConfiguration(dir_ / "out.tkc");
    // items[1] is a2: the value written after its wait is the one that reaches the file.
    EXPECT_EQ(script::GetStr(*saved.items[1], "Value"), "value of a2");
}

TEST_F(SequencerTest, CancelWritesNoFileAndASecondOperationIsIgnored) {
    TModuleService& m = Device();
    // nullopt stands for a cancelled selection window.
    windows_.QueueSelection(std::nullopt);
    EXPECT_FALSE(Run(m, true, dir_ / "out.tkc"));
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "out.tkc"));
    // Cancelling skips every item step but still runs finish on each interface.
    EXPECT_EQ(trace_, (std::vector<std::string>{"Alpha:prepare", "Beta:prepare", "Alpha:finish", "Beta:finish"}));

    // Only "a2" chosen: the file holds that item alone.
    windows_.QueueSelection(std::vector<std::string>{"a2"});
    EXPECT_TRUE(Run(m, true, dir_ / "out.tkc"));
    EXPECT_EQ(ReadConfiguration(dir_ / "out.tkc").items.size(), 1u);
    // Selection holds one flag per Alpha item in item order: a1 was not chosen, a2 was.
    EXPECT_EQ(alpha_.Selection, (std::vector<std::string>{"FALSE", "TRUE"}));

    // A save asked for while a load runs does nothing.
    m.SetConfigFileName(dir_ / "out.tkc");
    m.Load();
    m.SetConfigFileName(dir_ / "other.tkc");
    m.Save();
    // The Save is ignored while the Load runs: the operation stays Load, and other.tkc is never
    // written.
    EXPECT_EQ(m.Operation(), TModuleOperation::Load);
    RunIdle();
    EXPECT_FALSE(m.Busy());
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "other.tkc"));
}

TEST_F(SequencerTest, LoadRefusesOtherVersionsWithTheirTextsAndStillWritesTheLog) {
    TModuleService& m = Device();
    struct Case {
        std::string info, shown;
    };
    const Case cases[] = {
        {"/Version 2", "Import aborted!\rOld configuration format version!"},
        {"/Version 4", "Import aborted!\rUnknown configuration format version!"},
        {"/Version 4 /FirmwareRelease 'TK40 V9.9.9'",
         "Import aborted!\rThis configuration was set up with the software version: TK40 V9.9.9 and cannot be "
         "imported.\rPlease update Tarvik available from www.example.com."},
    };
    int n = 0;
    for (const Case& c : cases) {
        trace_.clear();
        clock_.Advance(1000);
        // Each case uses a new file name (v1.tkc, v2.tkc, v3.tkc), and the run must fail.
        EXPECT_FALSE(Run(m, false, Configuration("v" + std::to_string(++n) + ".tkc", c.info))) << c.info;
        ASSERT_FALSE(ui_.MessageBoxCalls().empty());
        EXPECT_EQ(ui_.MessageBoxCalls().back().text, c.shown);
        // The version check ends the load before any item step; only prepare and finish run.
        EXPECT_EQ(trace_, (std::vector<std::string>{"Alpha:prepare", "Beta:prepare", "Alpha:finish", "Beta:finish"}));
    }
    EXPECT_FALSE(LogFiles().empty());  // the import log is written after an early end too
    const std::string log = dir_.Read("LOG/" + LogFiles().front());
    // The log names the configuration file; matching on the "v" prefix fits whichever case's log
    // comes first.
    EXPECT_NE(log.find("Configuration File Name: " + (dir_ / "v"), 0), std::string::npos);
}

// Without a log folder the log goes nowhere, least of all below the program directory (which
// may be a source tree), and the user is told.
TEST_F(SequencerTest, WithoutALogFolderNothingIsWrittenAndTheUserIsTold) {
    // The save first proves the device works with a log folder, then the environment is replaced
    // by a copy with an empty LogDir.
    TModuleService& m = Device();
    ASSERT_TRUE(Run(m, true, dir_ / "out.tkc"));
    TModuleEnvironment environment = ModuleEnvironment();
    environment.LogDir.clear();
    module_environment_.emplace(std::move(environment));
    // The load still succeeds without a log folder; only the log is skipped and the user is told.
    EXPECT_TRUE(Run(m, false, dir_ / "out.tkc"));
    EXPECT_TRUE(LogFiles().empty());
    bool told = false;
    for (const auto& call : ui_.MessageBoxCalls())
        told = told || call.text == "The import log was not written: no folder for logs is known";
    EXPECT_TRUE(told);
}

TEST_F(SequencerTest, NewerAndIncompatibleTreesAskFirst) {
    TModuleService& m = Device();
    const std::string item = "[D /Info [D /Type 'Alpha' /Name 'a1' ] /Value 'x' /ParameterTreeData [D /TreeName '%s' ] ] ";
    // Replaces the two characters of "%s" with the tree name, giving an Alpha item with Value 'x'.
    auto with_tree = [&](const std::string& tree) {
        std::string text = item;
        text.replace(text.find("%s"), 2, tree);
        return text;
    };
    // Alpha plays the parameter interface here: only "Parameters" items are matched by tree.
    FakeInterface parameters{"Parameters", {}, trace_};
    m.RegisterDataInterface(parameters);
    auto parameters_item = [&](const std::string& tree) {
        std::string text = with_tree(tree);
        // "'Alpha'" is seven characters with its quotes, so only the Type value is replaced.
        text.replace(text.find("'Alpha'"), 7, "'Parameters'");
        return text;
    };

    // Newer minor number: the language table's question; No ends the load.
    const std::string newer = Configuration("newer.tkc", "/Version 3 /FirmwareRelease 'TK40 V3.8.0'",
                                            parameters_item("MC_TK40_V3S8"));
    // MC_TK40_V3S8 against the destination's MC_TK40_V3S2 is a newer sub-version, so the language
    // table's "newer offline?" is asked; No ends the load.
    ui_.QueueResponse(TMsgDlgResult::No);
    EXPECT_FALSE(Run(m, false, newer));
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "newer offline?");
    EXPECT_TRUE(parameters.loaded.empty());

    // Yes: then the confirmation lists the trees; OK loads.
    ui_.QueueResponse(TMsgDlgResult::Yes);
    ui_.QueueResponse(TMsgDlgResult::OK);
    EXPECT_TRUE(Run(m, false, newer));
    const auto& calls = ui_.MessageBoxCalls();
    // Three boxes in order: the newer-version question, the tree confirmation, then the success
    // text.
    EXPECT_EQ(calls[calls.size() - 3].text, "newer offline?");
    EXPECT_EQ(calls[calls.size() - 2].text,
              "This configuration was set up with the software version: TK40 V3.8.0!\r\rThe parameter trees in the "
              "source system are not all compatible with those in the destination system!\rOnly the compatible "
              "parameter trees can be imported! Continue?\r\rSource system parameter trees: \r   MC_TK40_V3S8\r\r"
              "Destination system parameter trees: \r   OS_TK40_V2S4\r   MC_TK40_V3S2\r\rCompatible parameter trees: \r"
              "   MC_TK40_V3S8\r");
    // V3S8 counts as compatible with V3S2, so its item is delivered with its Value.
    EXPECT_EQ(parameters.loaded, (std::vector<std::string>{"x"}));

    // No compatible tree: the item is dropped; Cancel ends the load.
    ui_.QueueResponse(TMsgDlgResult::Cancel);
    // MC_TK40_V4S0 has no compatible destination tree, and the Alpha item's tree is not matched.
    // The window lists no compatible trees, and Cancel fails the load.
    EXPECT_FALSE(Run(m, false, Configuration("other.tkc", "/Version 3 /FirmwareRelease 'R'",
                                             parameters_item("MC_TK40_V4S0") + with_tree("ignored"))));
    EXPECT_EQ(ui_.MessageBoxCalls().back().text,
              "This configuration was set up with the software version: R!\r\rThe parameter trees in the source system "
              "are not compatible with those in the destination system!\rThis configuration cannot be imported!\r"
              "Please update Tarvik available from www.example.com.\r\rSource system parameter trees: \r   MC_TK40_V4S0\r"
              "\rDestination system parameter trees: \r   OS_TK40_V2S4\r   MC_TK40_V3S2\r\rCompatible parameter trees: \r");
    // The size is still 1 from the previous run: nothing from other.tkc was delivered.
    EXPECT_EQ(parameters.loaded.size(), 1u);
    // parameters is a local variable and the device outlives this test body, so the interface is
    // removed before it is destroyed.
    m.UnregisterDataInterface(parameters);
}

TEST_F(SequencerTest, FirmwareIsStoppedBeforeParametersAreWrittenAndTheWaitIsBounded) {
    TModuleService& m = Device("OfflineWithStatus");
    FakeInterface parameters{"Parameters", {"System"}, trace_};
    m.RegisterDataInterface(parameters);
    // The fake status service reports a valid, running firmware, so a load of Parameters items has
    // to stop it first.
    auto& status = dynamic_cast<FakeStatusService&>(m.Device().GetService("StatusService"));
    status.status = TFirmwareStatus::kValid | TFirmwareStatus::kRunning;
    const std::string file = Configuration("p.tkc", "/Version 3",
                                           "[D /Info [D /Type 'Parameters' /Name 'System' ] /Value 'v' ] ");

    // Cancel on the question: nothing is written, the firmware keeps running.
    ui_.QueueResponse(TMsgDlgResult::Cancel);
    // Cancelling the stop question fails the load without any stop request.
    EXPECT_FALSE(Run(m, false, file));
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "stop first?");
    EXPECT_EQ(status.stop_requests, 0);

    // Yes: the stop comes before kind 5.
    trace_.clear();
    // No answer is queued this time; the load goes on, stops the firmware once and delivers the
    // item.
    EXPECT_TRUE(Run(m, false, file));
    EXPECT_EQ(status.stop_requests, 1);
    EXPECT_EQ(parameters.loaded, (std::vector<std::string>{"v"}));
    EXPECT_NE(std::find(trace_.begin(), trace_.end(), "Parameters:prepare-load:System"), trace_.end());

    // A firmware that does not stop: 10 s at most, then the load ends early.
    status.SetStatus(TFirmwareStatus::kValid | TFirmwareStatus::kRunning);
    status.stops_at_once = false;
    trace_.clear();
    std::optional<bool> result;
    m.SetConfigFileName(file);
    m.SetCompletion([&](TModuleService&, bool ok) { result = ok; });
    m.Load();
    RunIdle();
    EXPECT_TRUE(m.Busy());
    // The extra bit changes the status but keeps it running, and the wait goes on.
    status.SetStatus(TFirmwareStatus::kValid | TFirmwareStatus::kRunning | 1);  // a change that is no stop
    RunIdle();
    Advance(9000);
    EXPECT_TRUE(m.Busy());
    // 9000 + 1000 = 10000 ms: the load is still busy at 9 s and ends as a failure at 10 s.
    Advance(1000);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "Import aborted!\rThe controller firmware could not be stopped!");
    // The parameters item never reached prepare-load, so nothing was written to the stopped-or-not
    // firmware.
    EXPECT_EQ(std::find(trace_.begin(), trace_.end(), "Parameters:prepare-load:System"), trace_.end());

    // A lost connection ends the wait at once.
    result.reset();
    m.SetCompletion([&](TModuleService&, bool ok) { result = ok; });
    // The status is still running from before, so this load waits again until the connection is
    // reported lost.
    m.Load();
    RunIdle();
    status.SetStatus(TFirmwareStatus::kConnectionLost);
    RunIdle();
    // The connection loss ends the wait in the same RunIdle, with no time advanced.
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(*result);
    m.UnregisterDataInterface(parameters);
}

TEST_F(SequencerTest, AFailingInterfaceEndsTheOperationAsAFailure) {
    TModuleService& m = Device();
    // The exception from Alpha's save step is logged, the save fails, and no file is written.
    alpha_.fail_on = TDataOperation::Save;
    EXPECT_FALSE(Run(m, true, dir_ / "out.tkc"));
    EXPECT_TRUE(LoggedWith("Alpha failed"));
    EXPECT_FALSE(std::filesystem::exists(dir_.Path() / "out.tkc"));
    // The service is idle again: the next operation runs.
    alpha_.fail_on.reset();
    // The next save succeeds, which shows the failed save left the service idle.
    EXPECT_TRUE(Run(m, true, dir_ / "out.tkc"));
    alpha_.fail_on = TDataOperation::Load;
    EXPECT_FALSE(Run(m, false, dir_ / "out.tkc"));
    EXPECT_FALSE(m.Busy());
    // An unwritable file is a failed save, logged.
    EXPECT_FALSE(Run(m, true, dir_ / "no/such/folder/out.tkc"));
    EXPECT_TRUE(LoggedWith("couldn't save file '" + (dir_ / "no/such/folder/out.tkc") + "'"));
}

TEST_F(SequencerTest, InterfacesRegisterOnceAndAgainAfterUnregistering) {
    TModuleService& m = Device();
    try {
        m.RegisterDataInterface(alpha_);
        FAIL();
    } catch (const Exception& e) {
        // A second registration of the same interface throws with the interface's name in the
        // message.
        EXPECT_STREQ(e.what(), "TModuleService.RegisterDataInterface: interface 'Alpha' already registered");
    }
    // Lookup is not case-sensitive: "alpha" finds the interface named "Alpha".
    EXPECT_EQ(m.FindDataInterface("alpha"), &alpha_);
    m.UnregisterDataInterface(alpha_);
    EXPECT_EQ(m.FindDataInterface("Alpha"), nullptr);
    m.RegisterDataInterface(alpha_);
    EXPECT_EQ(m.FindDataInterface("Alpha"), &alpha_);
    // After being removed and added again, Alpha is listed once beside Beta.
    EXPECT_EQ(m.DataInterfaces().size(), 2u);
}

TEST_F(SequencerTest, WarningsAreReportedWithTheLogFileName) {
    TModuleService& m = Device();
    FakeInterface parameters{"Parameters", {"System"}, trace_};
    m.RegisterDataInterface(parameters);
    ASSERT_TRUE(Run(m, true, dir_ / "out.tkc"));
    // A data interface adds warnings while it loads (the parameter import does).
    m.SetConfigFileName(dir_ / "out.tkc");
    std::optional<bool> result;
    m.SetCompletion([&](TModuleService&, bool ok) { result = ok; });
    m.Load();
    // This warning is added before the load's own steps run, and the load clears it, so the first
    // load reports no warnings.
    ImportWarnings().AddWarning(TImpWarnKind::Change, "System\\Speed", "changed", 0x1234);  // before step 3 clears it
    RunIdle();
    ASSERT_TRUE(result.value_or(false));
    EXPECT_TRUE(windows_.Reports().empty());

    parameters.loaded.clear();
    // An empty completion means this load is checked only through its effects.
    m.SetCompletion({});
    m.Load();
    // The scheduler runs one step at a time so a warning can be added after the parameters
    // interface has loaded but before the load reports its result. The loop ends when the load is
    // done or nothing is left to run.
    while (m.Busy() && scheduler_.Count() > 0) {
        scheduler_.Step();
        if (!parameters.loaded.empty() && ImportWarnings().WarningCount() == 0)
            ImportWarnings().AddWarning(TImpWarnKind::Change, "System\\Speed", "changed", 0x1234);
    }
    ASSERT_EQ(windows_.Reports().size(), 1u);
    const std::string log = ImportWarnings().LogFileName();
    // The language text's <BR> became "\r" and %s became the log's file name without its folder.
    EXPECT_EQ(windows_.Reports()[0].text, "loaded with warnings\rsee " + FileNameOf(log));
    EXPECT_EQ(windows_.Reports()[0].button, "Show Log File");
    std::ifstream in(log);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The log starts with a header and a blank line; the UPID 0x1234 is written as "1234h",
    // followed by the path and the message.
    EXPECT_NE(text.find("Type of Message, UPID, Path, Message\n\nChange,1234h, System\\Speed, changed\n"), std::string::npos);
    m.UnregisterDataInterface(parameters);
}

}  // namespace
}  // namespace tarvik::modules::testing
