// The parameter view's table without a window system: rows and cells, editors, checking and
// staging edits, writing them in one procedure with each row's outcome, reverting, reading again,
// marks and the filter. The model is a client of a service that runs the procedures on a small
// controller of its own (values and error statuses per UPID).
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "params/dir_parameters.h"
#include "params/parameter_view_model.h"
#include "params_fixture.h"
#include "platform/text_format.h"
#include "support/fake_runtime.h"
#include "units/unit_manager.h"

namespace tarvik::params::testing {
namespace {

using units::TUnitSystem;

// The service side: the procedures over a work list, answered at once from `controller`.
class ViewTestService : public TRecordingOwner, public TParameterViewSource {
public:
    // Tests the parameter view's table model with no window system, against ViewTestService. That
    // service keeps a small controller map of bytes per UPID and runs update or modify procedures
    // over a work list right away. The fixture builds a "Motor" directory with one parameter of
    // each kind and opens a model on it. The model stages edits and hands them to the service
    // through ParameterModify. It then starts the procedure and learns each row's outcome through
    // FailureOf and the read/write callbacks. Error statuses, blocked UPIDs and the online flag
    // let each test choose how the controller answers.
    devices::TServiceProvider& Provider() override { return provider; }
    // State 1 marks an update procedure and state 2 a modify procedure. Run picks its branch from
    // this state.
    void PrepareUpdate(devices::TServiceClient*) override { Prepare(1); }
    void PrepareModify(devices::TServiceClient*) override { Prepare(2); }
    void ExecuteUpdate(devices::TServiceClient*) override { Run(); }
    void ExecuteModify(devices::TServiceClient*) override { Run(); }
    // The empty string means success. Failures are reset at the start of each procedure by
    // Prepare.
    std::string FailureOf(int32_t upid, bool write) const override {
        const auto at = failures.find({upid, write});
        return at == failures.end() ? std::string() : at->second;
    }
    bool Online() const override { return online; }
    uint8_t AccessMask() const override { return UserAccessMask(user); }

    void ParameterUpdate(devices::TServiceClient*, TParameter& p) override {
        // Valid or already queued parameters are not queued again for reading.
        if (p.IsValid() || p.TestFlags(kFlagUpdatePending)) return;
        p.SetFlags(kFlagUpdatePending);
        work.push_back(&p);
    }
    void ParameterModify(devices::TServiceClient*, TParameter& p) override {
        if (p.TestFlags(kFlagModifyPending)) return;
        p.SetFlags(kFlagModifyPending);
        work.push_back(&p);
    }
    void QueueRead(TParameter& p, std::vector<uint8_t>) override {
        const bool failed = Fails(p, false);
        // A failed read passes an empty payload together with the failure flag.
        p.ReadDone(failed, failed ? std::vector<uint8_t>{} : controller[p.UPID()]);
    }
    void QueueWrite(TParameter& p, std::vector<uint8_t> request) override {
        const bool failed = Fails(p, true);
        // The first three bytes of the request are skipped, and only the rest is stored as the
        // controller's value.
        if (!failed) controller[p.UPID()].assign(request.begin() + 3, request.end());
        written.push_back(p.UPID());
        p.WriteDone(failed, 1);
    }

    devices::TServiceProvider provider;
    std::map<int32_t, std::vector<uint8_t>> controller;
    std::map<int32_t, uint8_t> error_status;  // UPIDs whose reads and writes answer this status
    std::set<int32_t> blocked;                // writes the running firmware refuses
    std::map<std::pair<int32_t, bool>, std::string> failures;
    std::vector<int32_t> written;
    bool online = true;

private:
    void Prepare(int state) {
        // ASSERT in a void helper only returns from Prepare. It fails the test if a procedure is
        // started while another is running.
        ASSERT_EQ(state_, 0);
        state_ = state;
        work.clear();
        failures.clear();
    }
    bool Fails(TParameter& p, bool write) {
        const auto at = error_status.find(p.UPID());
        if (at == error_status.end()) return false;
        // For example, UPID 4098 with status 0x8C gives "parameter 1002h: write failed (status
        // 8Ch)".
        failures[{p.UPID(), write}] = "parameter " + values::HexDigits(static_cast<uint64_t>(p.UPID()), 4) + "h: " +
                                      (write ? "write" : "read") + " failed (status " + HexByte(at->second) + "h)";
        return true;
    }
    void Run() {
        for (size_t i = 0; i < work.size(); ++i) {
            TParameter& p = *work[i];
            if (state_ == 1) {
                // Offline, an update sets the defaults instead of reading.
                if (online) p.RequestRead();
                else p.SetToDefault(TUnitSystem::SI);
                p.ClearFlags(kFlagUpdatePending);
                continue;
            }
            // A blocked UPID stops the whole procedure. Its failure is recorded, and it and every
            // later entry lose the pending flag without being written.
            if (blocked.count(p.UPID())) {
                failures[{p.UPID(), true}] = p.Caption() + ": Before changing this parameter stop the controller firmware.";
                for (size_t j = i; j < work.size(); ++j) work[j]->ClearFlags(kFlagModifyPending);
                break;
            }
            if (online) p.RequestWrite();
            else p.WriteDone(false, 2);
            p.ClearFlags(kFlagModifyPending);
        }
        work.clear();
        state_ = 0;
        // Telling the provider's current client is what ends the model's busy state.
        provider.NotifyCurrentClient(nullptr);
    }
    int state_ = 0;
    std::vector<TParameter*> work;
};

class ParameterViewModelTest : public ::testing::Test, protected tarvik::testing::FakeRuntime {
protected:
    // The display settings give column 0 a width of 140, and ShowDetails starts with all columns
    // shown.
    ParameterViewModelTest() {
        RegisterParameterTypes(types_);
        settings_.ReadDisplaySettings(*script::Cast<script::TSLDictionary>(
            script::DecodeText("[D /Parameter [D /DisplayInfo [D /ShowDetails #1 /WidthsArray [A [D /Width 140 ] ] ] ] ]")
                .get()));
        units_.SetUnitSystem(TUnitSystem::SI);
        // A directory "Motor" with the value types, a sub-directory, a hidden and a developer row.
        Add(root_, "Directory", "/UPID 4096 /Level 1 /Caption 'Motor' /Permission 63 /AddrUsage 0");
        TParameter& motor = *service_.list["4096"];
        // The bytes {0xF4, 0x01} are 500, shown scaled as 0.5 s. With the same scaling, the range
        // 10..5000 reads 0.01..5 s and the default 100 reads 0.1.
        Add(motor, "UInt16", "/UPID 4097 /Level 2 /Caption 'Delay' /Permission 63 /AddrUsage 15 /DisplayMode 'SCALED' /UUID 1 /MinValue 10 /MaxValue 5000 /DefValue 100", {0xF4, 0x01});
        Add(motor, "Bool", "/UPID 4098 /Level 2 /Caption 'Brake' /Permission 63 /AddrUsage 15 /DefValue 0", {1, 0});
        Add(motor, "String", "/UPID 4099 /Level 2 /Caption 'Name' /Permission 63 /AddrUsage 15 /DefValue 'M1' /MaxSize 10", {'M', '1', 0});
        Add(motor, "RadioDir16", "/UPID 4100 /Level 2 /Caption 'Mode' /Permission 63 /AddrUsage 15 /DefValue 1", {2, 0});
        Add(*service_.list["4100"], "RadioChild", "/UPID 4101 /Level 3 /Caption 'Torque' /Permission 63 /AddrUsage 0 /ChildValue 1");
        Add(*service_.list["4100"], "RadioChild", "/UPID 4102 /Level 3 /Caption 'Speed' /Permission 63 /AddrUsage 0 /ChildValue 2");
        // Permission 21 is 0x15, bits 0, 2 and 4. By the bit layout in param_tree_test.cpp that is
        // read for each login and write for none, so the row is read-only.
        Add(motor, "SInt16", "/UPID 4103 /Level 2 /Caption 'Temperature' /Permission 21 /AddrUsage 5 /DisplayMode 'DEC' /UUID 5 /MinValue -500 /MaxValue 1500 /DefValue 250", {0xFA, 0x00});
        Add(motor, "Directory", "/UPID 4104 /Level 2 /Caption 'Limits' /Permission 63 /AddrUsage 0");
        // Left without kFlagVisible, this row never shows.
        Add(motor, "UInt8", "/UPID 4105 /Level 2 /Caption 'Hidden' /Permission 63 /AddrUsage 15 /UUID 1 /MinValue 0 /MaxValue 9 /DefValue 0", {0}, false);
        // Permission 48 is 0x30, bits 4 and 5, so only a DEVELOPER login sees this row.
        Add(motor, "UInt8", "/UPID 4106 /Level 2 /Caption 'Factory' /Permission 48 /AddrUsage 15 /UUID 1 /MinValue 0 /MaxValue 9 /DefValue 0", {0});
        model_ = std::make_unique<TParameterViewModel>(service_, motor, &units_, &settings_);
        model_->OnChanged = [this] { ++redraws_; };
    }

    // A parameter below `parent`, read from the controller's value when one is given.
    void Add(TParameter& parent, const std::string& type, const std::string& keys, std::vector<uint8_t> value = {},
             bool visible = true) {
        TParameter& p = types_.CreateParameter(type, service_, script::Cast<script::TSLDictionary>(
                                                                  script::DecodeText("[D " + keys + " ]").get()));
        parent.AddChild(p);
        if (visible) p.SetFlags(kFlagVisible);
        // A parameter given no bytes stays unread, so it is neither valid nor in `controller`.
        if (!value.empty()) {
            service_.controller[p.UPID()] = value;
            p.ReadDone(false, value);
        }
    }
    int Row(int32_t upid) const {
        const int row = model_->FindRow(upid);
        EXPECT_GE(row, 0) << upid;
        return row;
    }
    std::string Cell(int32_t upid, TViewColumn column) const { return model_->CellText(Row(upid), column); }
    // Write only starts the procedure, and the model stays busy until RunIdle lets the service run
    // it.
    void WriteAndSettle() {
        ASSERT_TRUE(model_->Write());
        EXPECT_TRUE(model_->Busy());
        RunIdle();
        EXPECT_FALSE(model_->Busy());
    }

    TParameterManager types_;
    TParameterManager settings_;
    units::TUnitManager units_;
    ViewTestService service_;
    TRootDirParameter root_{service_, "Parameters"};
    std::unique_ptr<TParameterViewModel> model_;
    int redraws_ = 0;
};

TEST_F(ParameterViewModelTest, RowsAreTheVisibleReadableValuesWithTheirColumns) {
    // The rows are the five visible value parameters the USER may read. Directories, the radio
    // children, the hidden row and the factory row are left out.
    ASSERT_EQ(model_->RowCount(), 5) << "no sub-directory, hidden or developer-only row";
    EXPECT_EQ(model_->ColumnCount(), 9);
    EXPECT_EQ(model_->ColumnWidth(0), 140);
    // Only column 0 has a configured width, so column 8 gets 50.
    EXPECT_EQ(model_->ColumnWidth(8), 50);
    struct Expected {
        int32_t upid;
        std::vector<std::string> cells;  // Caption .. Access
        TEditorKind editor;
    } rows[] = {
        {4097, {"Delay", "1001h", "0.5", "s", "0.1", "0.01", "5", "SCALED", "RW"}, TEditorKind::Text},
        {4098, {"Brake", "1002h", "True", "", "False", "", "", "SCALED", "RW"}, TEditorKind::Check},
        {4099, {"Name", "1003h", "M1", "", "M1", "", "", "SCALED", "RW"}, TEditorKind::Text},
        {4100, {"Mode", "1004h", "Speed", "", "Torque", "", "", "SCALED", "RW"}, TEditorKind::Choice},
        {4103, {"Temperature", "1007h", "250", "", "250", "-500", "1500", "DEC", "R"}, TEditorKind::ReadOnly},
    };
    // The cells run Caption, UPID, Value, Unit, Default, Min, Max, Mode and Access, in the order
    // of TViewColumn.
    for (int row = 0; row < 5; ++row) {
        const Expected& e = rows[row];
        EXPECT_EQ(model_->RowParameter(row).UPID(), e.upid);
        for (int c = 0; c < kViewColumnCount; ++c)
            EXPECT_EQ(model_->CellText(row, static_cast<TViewColumn>(c)), e.cells[static_cast<size_t>(c)])
                << e.upid << " column " << ViewColumnCaption(static_cast<TViewColumn>(c));
        EXPECT_EQ(model_->Editor(row), e.editor) << e.upid;
    }
    EXPECT_EQ(model_->ToolTip(Row(4097)), "Range: 0.01 to 5 s");
    EXPECT_EQ(model_->MaxLength(Row(4099)), 10);
    ASSERT_EQ(model_->Choices(Row(4100)).size(), 2u);
    EXPECT_EQ(model_->Choices(Row(4100))[1].caption, "Speed");

    model_->SetShowDetails(false);
    EXPECT_EQ(model_->ColumnCount(), 5) << "Min, Max, Mode and Access hide";
    model_->SetUPIDHex(false);
    model_->SetValueFormat(values::TValueFormat::Hex);
    EXPECT_EQ(Cell(4097, TViewColumn::UPID), "4097");
    // In hex the raw value 500 shows as 01F4h, and the unit goes because the value is no longer
    // scaled.
    EXPECT_EQ(Cell(4097, TViewColumn::Value), "01F4h");
    EXPECT_EQ(Cell(4097, TViewColumn::Unit), "") << "only scaled values have a unit";
    EXPECT_EQ(Cell(4100, TViewColumn::Value), "0002h");

    service_.user = "DEVELOPER";
    // Rebuild re-reads the access mask from the service, which now reports the developer login.
    model_->Rebuild();
    EXPECT_EQ(model_->RowCount(), 6) << "a developer reads the factory row too";
    EXPECT_NE(model_->FindRow(4106), -1);
}

TEST_F(ParameterViewModelTest, EditsAreCheckedAtOnceAndStaged) {
    const int delay = Row(4097);
    // 9 s is above the 5 s maximum. The row is marked refused and nothing is staged.
    EXPECT_FALSE(model_->Edit(delay, "9"));
    EXPECT_EQ(model_->RowMessage(delay), "Value is too big. The maximum is 5 s");
    EXPECT_TRUE(model_->Marks(delay).refused);
    EXPECT_EQ(model_->StagedCount(), 0);
    EXPECT_FALSE(model_->Edit(delay, "fast"));
    EXPECT_FALSE(model_->RowMessage(delay).empty());

    EXPECT_TRUE(model_->Edit(delay, "1.25"));
    EXPECT_EQ(model_->Marks(delay).state, TRowState::Staged);
    EXPECT_FALSE(model_->Marks(delay).refused);
    EXPECT_EQ(model_->RowMessage(delay), kNotOnController);
    EXPECT_EQ(Cell(4097, TViewColumn::Value), "1.25");
    // Staging keeps 1.25 apart from the parameter, which still holds 500 until the write.
    EXPECT_EQ(model_->RowParameter(delay).GetValue(), 500) << "staging leaves the current value";

    EXPECT_TRUE(model_->Edit(Row(4100), "Torque"));
    EXPECT_EQ(Cell(4100, TViewColumn::Value), "Torque");
    EXPECT_TRUE(model_->Edit(Row(4098), "False"));
    EXPECT_FALSE(model_->Edit(Row(4098), "maybe"));
    EXPECT_EQ(model_->RowMessage(Row(4098)), "invalid boolean parameterMAYBE");
    EXPECT_TRUE(model_->Edit(Row(4099), "Second motor and more"));
    EXPECT_EQ(model_->StagedCount(), 4);
    EXPECT_FALSE(model_->Edit(Row(4103), "300")) << "read-only";

    // The value the controller holds stages nothing.
    EXPECT_TRUE(model_->Edit(delay, "0.5"));
    EXPECT_EQ(model_->Marks(delay).state, TRowState::Plain);
    EXPECT_EQ(model_->StagedCount(), 3);

    // Revert clears every staged edit, the refusal messages with them, and writes nothing.
    EXPECT_TRUE(model_->Revert());
    EXPECT_EQ(model_->StagedCount(), 0);
    EXPECT_EQ(Cell(4100, TViewColumn::Value), "Speed");
    EXPECT_EQ(model_->RowMessage(Row(4098)), "");
    EXPECT_TRUE(service_.written.empty());
}

// The model as any table view shows it: only the value cell is edited, a refusal says why.
TEST_F(ParameterViewModelTest, AsATableOnlyTheValueCellIsEditedAndARefusalSaysWhy) {
    values::TTableSource& table = *model_;
    constexpr int kValue = static_cast<int>(TViewColumn::Value);
    const int delay = Row(4097), brake = Row(4098), mode = Row(4100), temperature = Row(4103);
    EXPECT_EQ(table.Header(kValue), ViewColumnCaption(TViewColumn::Value));
    EXPECT_EQ(table.CellText(delay, kValue), "0.5");
    EXPECT_EQ(table.CellEditor(delay, kValue), values::TCellEditor::Text);
    // Column 0 never accepts edits, and a read-only row's value cell does not either.
    EXPECT_EQ(table.CellEditor(delay, 0), values::TCellEditor::ReadOnly);
    EXPECT_EQ(table.CellEditor(brake, kValue), values::TCellEditor::Check);
    EXPECT_EQ(table.CellChecked(brake, kValue), true);
    // Only check editors have a checked state. Other editors give nullopt.
    EXPECT_EQ(table.CellChecked(delay, kValue), std::nullopt);
    EXPECT_EQ(table.CellChoices(mode, kValue), (std::vector<std::string>{"Torque", "Speed"}));
    EXPECT_EQ(table.CellMaxLength(Row(4099), kValue), 10);
    EXPECT_EQ(table.CellEditor(temperature, kValue), values::TCellEditor::ReadOnly);
    EXPECT_EQ(table.CellToolTip(delay, 0), "Range: 0.01 to 5 s");
    // The value cell is bold because 0.5 differs from the default 0.1.
    EXPECT_TRUE(table.CellLook(delay, kValue).bold) << "not the default";
    EXPECT_FALSE(table.CellLook(delay, 0).bold);

    // An empty string returned from SetCellText means accepted. Any other text is the reason for a
    // refusal.
    EXPECT_EQ(table.SetCellText(delay, kValue, "9"), "Value is too big. The maximum is 5 s");
    EXPECT_EQ(table.CellLook(delay, 0).state, values::TCellState::Refused);
    EXPECT_EQ(table.SetCellText(delay, 0, "Pause"), "This cell cannot be changed");
    EXPECT_EQ(table.SetCellText(delay, kValue, "1.25"), "");
    EXPECT_EQ(table.CellLook(delay, kValue).state, values::TCellState::Staged);
    EXPECT_EQ(table.SetCellText(brake, kValue, "False"), "");
    EXPECT_EQ(table.CellChecked(brake, kValue), false);
    EXPECT_EQ(table.SetCellText(temperature, kValue, "300"), "This cell cannot be changed");
    EXPECT_EQ(model_->StagedCount(), 2);
}

TEST_F(ParameterViewModelTest, WriteSendsTheStagedRowsInOneProcedureAndMarksEachOutcome) {
    // Status 0x8C makes the write of 4098 fail, while the rows on either side still go through.
    service_.error_status[4098] = 0x8C;
    ASSERT_TRUE(model_->Edit(Row(4097), "1.25"));
    ASSERT_TRUE(model_->Edit(Row(4098), "False"));
    ASSERT_TRUE(model_->Edit(Row(4100), "Torque"));
    WriteAndSettle();
    EXPECT_EQ(service_.written, (std::vector<int32_t>{4097, 4098, 4100}));
    // 1.25 s scales to 1250, which is 0x04E2, stored low byte first.
    EXPECT_EQ(service_.controller[4097], (std::vector<uint8_t>{0xE2, 0x04}));
    EXPECT_EQ(model_->Marks(Row(4097)).state, TRowState::Written);
    EXPECT_EQ(model_->RowMessage(Row(4097)), kWritten);
    EXPECT_EQ(Cell(4097, TViewColumn::Value), "1.25");
    EXPECT_EQ(Cell(4100, TViewColumn::Value), "Torque");
    EXPECT_EQ(model_->Marks(Row(4098)).state, TRowState::Failed);
    EXPECT_EQ(model_->RowMessage(Row(4098)), "parameter 1002h: write failed (status 8Ch)");
    EXPECT_EQ(model_->Messages(), (std::vector<std::string>{"parameter 1002h: write failed (status 8Ch)"}));
    // The failed row stays staged, so the second Write sends only 4098.
    EXPECT_EQ(model_->StagedCount(), 1) << "the failed edit stays staged for another try";

    service_.error_status.clear();
    service_.written.clear();
    WriteAndSettle();
    EXPECT_EQ(service_.written, (std::vector<int32_t>{4098}));
    EXPECT_EQ(model_->Marks(Row(4098)).state, TRowState::Written);
    EXPECT_FALSE(model_->Write()) << "nothing staged";
}

// Blocking 4098 ends the procedure after 4097. 4099 is never sent, so 4098 and 4099 both stay
// staged.
TEST_F(ParameterViewModelTest, AWriteTheFirmwareBlocksLeavesItAndTheRestStaged) {
    service_.blocked.insert(4098);
    ASSERT_TRUE(model_->Edit(Row(4097), "2"));
    ASSERT_TRUE(model_->Edit(Row(4098), "False"));
    ASSERT_TRUE(model_->Edit(Row(4099), "M2"));
    WriteAndSettle();
    EXPECT_EQ(service_.written, (std::vector<int32_t>{4097}));
    EXPECT_EQ(model_->Marks(Row(4097)).state, TRowState::Written);
    EXPECT_EQ(model_->RowMessage(Row(4098)), "Brake: Before changing this parameter stop the controller firmware.");
    EXPECT_EQ(model_->RowMessage(Row(4099)), kNotWritten);
    EXPECT_EQ(model_->StagedCount(), 2);
    EXPECT_EQ(Cell(4099, TViewColumn::Value), "M2");

    service_.blocked.clear();
    WriteAndSettle();
    EXPECT_EQ(service_.controller[4099], (std::vector<uint8_t>{'M', '2'}));
    EXPECT_EQ(model_->StagedCount(), 0);
}

TEST_F(ParameterViewModelTest, RefreshReadsTheRowsAgainAndMarksFailuresAndDefaults) {
    // The delay's 500 differs from its default 100, and the temperature's 250 equals its default.
    EXPECT_TRUE(model_->Marks(Row(4097)).differs);
    EXPECT_FALSE(model_->Marks(Row(4103)).differs);
    // The controller now holds 100 (0.1 s), which equals the default, so after the read the row no
    // longer differs.
    service_.controller[4097] = {100, 0};
    service_.error_status[4103] = 0x85;
    ASSERT_TRUE(model_->Refresh());
    // While the first refresh is still running, a second one is refused.
    EXPECT_FALSE(model_->Refresh()) << "one procedure at a time";
    RunIdle();
    EXPECT_FALSE(model_->Busy());
    EXPECT_EQ(Cell(4097, TViewColumn::Value), "0.1");
    EXPECT_FALSE(model_->Marks(Row(4097)).differs);
    EXPECT_EQ(Cell(4103, TViewColumn::Value), "") << "a value not valid shows empty";
    EXPECT_TRUE(model_->Marks(Row(4103)).invalid);
    EXPECT_EQ(model_->Marks(Row(4103)).state, TRowState::Failed);
    EXPECT_EQ(model_->Messages(), (std::vector<std::string>{"parameter 1007h: read failed (status 85h)"}));
    EXPECT_GT(redraws_, 0);
}

TEST_F(ParameterViewModelTest, OfflineRefreshKeepsTheLocalValues) {
    // Offline, writes never reach `controller`, so the 2 shown after the refresh can only be the
    // model's local value.
    service_.online = false;
    ASSERT_TRUE(model_->Edit(Row(4097), "2"));
    WriteAndSettle();
    EXPECT_EQ(Cell(4097, TViewColumn::Value), "2");
    EXPECT_TRUE(model_->Refresh());
    RunIdle();
    EXPECT_EQ(Cell(4097, TViewColumn::Value), "2");
}

// Each filter is checked against the visible rows in order. Captions match case-insensitively as
// substrings. A UPID matches in decimal, or in hex with a trailing h of either case, ignoring
// surrounding spaces. "1004" without h is decimal 1004, which no row has.
TEST_F(ParameterViewModelTest, FilterMatchesCaptionsAndUPIDs) {
    struct Case {
        const char* filter;
        std::vector<int32_t> upids;
    } cases[] = {
        {"", {4097, 4098, 4099, 4100, 4103}},
        {"MP", {4103}},
        {"e", {4097, 4098, 4099, 4100, 4103}},
        {"4099", {4099}},
        {" 1004h ", {4100}},
        {"1004H", {4100}},
        {"1004", {}},
        {"zz", {}},
    };
    for (const Case& k : cases) {
        model_->SetFilter(k.filter);
        std::vector<int32_t> shown;
        for (int row = 0; row < model_->RowCount(); ++row) shown.push_back(model_->RowParameter(row).UPID());
        EXPECT_EQ(shown, k.upids) << "'" << k.filter << "'";
    }
}

TEST_F(ParameterViewModelTest, TheUnitSystemIsSharedByEveryView) {
    // A second model on the same directory shares units_ and settings_ with model_.
    TParameterViewModel other(service_, *service_.list["4096"], &units_, &settings_);
    int other_redraws = 0;
    other.OnChanged = [&] { ++other_redraws; };
    model_->SetUnitSystem(TUnitSystem::Metric);
    // Changing the unit system through one model redraws the other exactly once. In Metric the
    // delay's 500 reads "500" with the unit "ms".
    EXPECT_EQ(other_redraws, 1);
    EXPECT_EQ(units_.UnitSystem(), TUnitSystem::Metric);
    EXPECT_EQ(other.CellText(other.FindRow(4097), TViewColumn::Value), "500");
    EXPECT_EQ(other.CellText(other.FindRow(4097), TViewColumn::Unit), "ms");
}

}  // namespace
}  // namespace tarvik::params::testing
