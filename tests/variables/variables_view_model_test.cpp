// The "Variables" window's model without a window system: sections by user level, rows and cells,
// entry in place with the items' messages, staged writes sent in one cycle and read back, reads,
// periodic reads that skip while a cycle is under way, and rows that follow the service's changes.
// The model is a client of a provider whose cycles a small controller of the test answers (bytes
// per item name, error statuses for chosen names), when the test lets the cycle end.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "script/notation/notation.h"
#include "support/fake_runtime.h"
#include "variables/variable_manager.h"
#include "variables/variable_sections.h"
#include "variables/variables_view_model.h"

namespace tarvik::variables {
namespace {

// Stands in for the live service. RunCycle only records the items and the completion it was given,
// and the test decides when Complete answers them. The sections share the test's manager, so items
// made by the fixture are the ones the model shows.
class FakeVariableService : public TVariableViewSource {
public:
    explicit FakeVariableService(const TVariableManager& manager) : sections(manager, nullptr) {}

    devices::TServiceProvider& Provider() override { return provider; }
    TVariableSections& Sections() override { return sections; }
    std::string UserName() const override { return user; }
    // Always online, so the model never refuses a read or write for being offline.
    bool Online() const override { return true; }
    void RunCycle(devices::TServiceClient& client, const std::vector<TVarItem*>& r, const std::vector<TVarItem*>& w,
                  TCycleDone d) override {
        // A cycle may only be asked for while the provider is serving this client; a request from
        // anywhere else fails the test.
        EXPECT_EQ(provider.CurrentClient(), &client) << "a cycle asked for outside the client's turn";
        // A non-empty refuse text makes the cycle start throw. The model is expected to report
        // that text as LastError and let its turn go.
        if (!refuse.empty()) throw std::runtime_error(refuse);
        // A completion still held means the last cycle was never answered, so a second one
        // overlaps it.
        EXPECT_FALSE(done) << "a second cycle while one runs";
        reads = r;
        writes = w;
        done = std::move(d);
        ++cycles;
    }
    // Answers the cycle asked for: the writes first, then the reads.
    void Complete() {
        ASSERT_TRUE(done);
        // Writes are applied before reads. An item written and read back in the same cycle
        // therefore reads its own new bytes, and a failed write leaves the controller's old bytes.
        for (TVarItem* item : writes) {
            item->ClearState(kStateError);
            if (failing.count(item->Name())) item->SetState(kStateError);
            else controller[item->Name()].assign(item->Data().begin(), item->Data().end());
        }
        for (TVarItem* item : reads) {
            if (failing.count(item->Name())) {
                item->SetState(kStateError);
                continue;
            }
            item->ClearState(kStateError);
            // A name the controller does not know keeps the item's data as it was, with its error
            // state cleared.
            if (auto at = controller.find(item->Name()); at != controller.end()) item->StoreData(at->second);
        }
        // The completion is taken out and cleared before it is called. A completion that starts
        // another cycle then passes the check in RunCycle instead of seeing the old one still
        // held.
        auto d = std::move(done);
        done = nullptr;
        d();
    }

    devices::TServiceProvider provider;
    TVariableSections sections;
    std::string user = "USER";
    // The device's memory, keyed by item name; values are raw bytes with the low byte first.
    std::map<std::string, std::vector<uint8_t>> controller;
    // Names whose writes and reads end with the error state.
    std::set<std::string> failing;
    std::string refuse;
    // The items of the last cycle asked for, kept so Complete can answer it and tests can count
    // them.
    std::vector<TVarItem*> reads, writes;
    TCycleDone done;
    // Cycles started, counting only those that got past the refuse check.
    int cycles = 0;
};

class VariablesViewModelTest : public ::testing::Test, protected tarvik::testing::FakeRuntime {
protected:
    VariablesViewModelTest() {
        RegisterVariableClasses(manager_);
        // "User Defined" (255) and a declared "Motion" (user read 1) with items, and a
        // "Drive" section only a developer sees (16).
        TDirItem& user = service_.sections.CreateDir("User Defined", "", TDirKind::User, 255, 5);
        TDirItem& motion = service_.sections.CreateDir("6090", "Motion", TDirKind::Declared, 1, 1);
        service_.sections.CreateDir("6091", "Drive", TDirKind::Declared, 16, 1);
        TVarItem& position = motion.AddItem(manager_, "6007", "Actual position", TAddressing::ByUPID, -1, "SInt32");
        position.UPID = 6007;
        position.Permission = 1;  // read only for a user
        position.SetDisplayMode(values::TValueFormat::Dec);
        TVarItem& demo = motion.AddItem(manager_, "6030", "Demo motion", TAddressing::ByUPID, -1, "Bool");
        demo.UPID = 6030;
        demo.Permission = 3;
        // This address shows as '0012:0340' in the Address column.
        TVarItem& word = user.AddItem(manager_, "Word", "Word", TAddressing::ByAddress, -1, "UInt16");
        word.Address.address = 0x120340;
        auto& scaled = static_cast<TIntVarItem&>(user.AddItem(manager_, "Speed", "Speed", TAddressing::ByAddress, -1, "SInt16"));
        scaled.Address.address = 0x0400;
        // With Scale 0.5, the controller's raw bytes {100, 0} for Speed are the raw value 100.
        scaled.Scale = 0.5;
        scaled.UnitStr = "rpm";
        scaled.SetDisplayMode(values::TValueFormat::Scaled);
        // Low byte first: 6007 holds 0x2710 = 10000, and Word holds 0x1234, which shows as
        // "1234h".
        service_.controller = {{"6007", {0x10, 0x27, 0, 0}}, {"6030", {0, 0}}, {"Word", {0x34, 0x12}}, {"Speed", {100, 0}}};
        // The model is made after the sections and items exist, so its first build already sees
        // them.
        model_ = std::make_unique<TVariablesViewModel>(service_, nullptr);
        // Counts the model's change notifications.
        model_->OnChanged = [this] { ++changes_; };
    }
    ~VariablesViewModelTest() override { model_.reset(); }

    // Lets the provider serve the model's client, then the controller answer.
    void RunCycle() {
        // The first idle run lets the provider give the client its turn, so the model asks for its
        // cycle. Complete answers it, and the second idle run lets the model finish with the
        // answer.
        RunIdle();
        service_.Complete();
        RunIdle();
    }

    TVariableManager manager_;
    FakeVariableService service_{manager_};
    std::unique_ptr<TVariablesViewModel> model_;
    int changes_ = 0;
};

TEST_F(VariablesViewModelTest, SectionsFollowTheUserLevelAndRowsShowTheItems) {
    // A user sees two of the three sections because "Drive" is for developers. The first visible
    // section starts selected.
    ASSERT_EQ(model_->SectionCount(), 2);
    EXPECT_EQ(model_->SectionName(0), "User Defined");
    EXPECT_EQ(model_->SectionCaption(1), "Motion");
    EXPECT_EQ(model_->SelectedSection(), "User Defined");
    EXPECT_FALSE(model_->SelectSection("6091")) << "a developer's section for a user";
    service_.user = "DEVELOPER";
    // A changed user level takes effect only after Rebuild; then the developer section can be
    // selected, and it has no rows.
    model_->Rebuild();
    EXPECT_EQ(model_->SectionCount(), 3);
    ASSERT_TRUE(model_->SelectSection("6091"));
    EXPECT_EQ(model_->RowCount(), 0);

    ASSERT_TRUE(model_->SelectSection("User Defined"));
    ASSERT_EQ(model_->RowCount(), 2);
    // Row lookup ignores case.
    const int speed = model_->FindRow("speed");
    ASSERT_EQ(speed, 1);
    EXPECT_EQ(model_->CellText(0, TVarColumn::Address), "0012:0340");
    EXPECT_EQ(model_->CellText(0, TVarColumn::Mode), "HEX");
    // An item that has never been read has an empty value cell, although its data holds zeros.
    EXPECT_EQ(model_->CellText(0, TVarColumn::Value), "") << "never read: no value to show";
    EXPECT_EQ(model_->CellText(0, TVarColumn::Unit), "");
    EXPECT_EQ(model_->CellText(speed, TVarColumn::Type), "SInt16");
    EXPECT_EQ(model_->CellText(speed, TVarColumn::Unit), "rpm");
    ASSERT_TRUE(model_->SelectSection("6090"));
    EXPECT_EQ(model_->CellText(0, TVarColumn::Caption), "Actual position");
    // An item addressed by UPID shows its UPID in hex in the Address column: 6007 = 0x1777, shown
    // as "1777h".
    EXPECT_EQ(model_->CellText(0, TVarColumn::Address), "1777h");
    EXPECT_EQ(model_->CellText(1, TVarColumn::Value), "");
    // A Bool row is edited from a fixed TRUE/FALSE list, not as free text.
    EXPECT_EQ(model_->Editor(1), TVarEditor::Choice);
    EXPECT_EQ(model_->Choices(1), (std::vector<std::string>{"TRUE", "FALSE"}));
}

TEST_F(VariablesViewModelTest, EntryInPlaceAnswersTheItemsMessagesAndLeavesRefusedItemsAlone) {
    struct Case {
        const char* row;
        values::TValueFormat mode;
        const char* text;
        const char* message;  // "" when taken
        const char* shown;
    };
    const Case cases[] = {
        {"Word", values::TValueFormat::Hex, "", "Invalid Hexadecimal Value!", ""},
        {"Word", values::TValueFormat::Dec, "70000", "Value out of 16 bit integer range!", ""},
        {"Word", values::TValueFormat::Hex, " beefh ", "", "BEEFh"},
        {"Speed", values::TValueFormat::Scaled, "30 rpm", "", "30 rpm"},
        {"Speed", values::TValueFormat::Scaled, "30 km", "Wrong Unit! Unit 'rpm' expected, but 'km' found!", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.row) + " '" + c.text + "'");
        // Revert drops the staged or refused state left by the previous case, so each case starts
        // from an unedited row.
        model_->Revert();
        const int row = model_->FindRow(c.row);
        model_->SetDisplayMode(row, c.mode);
        const std::vector<uint8_t> before(model_->RowItem(row).Data().begin(), model_->RowItem(row).Data().end());
        const std::string message = model_->Edit(row, c.text);
        const std::vector<uint8_t> after(model_->RowItem(row).Data().begin(), model_->RowItem(row).Data().end());
        EXPECT_EQ(before, after) << "an edit touches the item only when written";
        EXPECT_EQ(message, c.message);
        // The case table covers both outcomes. An empty text in Hex and 70000 (past 16 bits) are
        // refused. " beefh " is trimmed, taken with its 'h' and shown as "BEEFh". "30 rpm" is
        // taken because the unit matches, while "km" is refused.
        if (*c.message) {
            EXPECT_TRUE(model_->Refused(row));
            EXPECT_EQ(model_->RowMessage(row), c.message);
            // A refused edit stages nothing.
            EXPECT_EQ(model_->StagedCount(), 0);
        } else {
            EXPECT_EQ(model_->State(row), TVarRowState::Staged);
            EXPECT_EQ(model_->RowMessage(row), kVarNotOnController);
            // The Value cell of a Scaled row leaves out the unit, which has its own column, so the
            // unit is added back before comparing with the shown text.
            EXPECT_EQ(model_->CellText(row, TVarColumn::Value) + (c.mode == values::TValueFormat::Scaled ? " rpm" : ""),
                      c.shown);
        }
    }
    // A staged value follows its row's display mode.
    const int word = model_->FindRow("Word");
    model_->SetDisplayMode(word, values::TValueFormat::Hex);
    ASSERT_EQ(model_->Edit(word, "BEEF"), "");
    model_->SetDisplayMode(word, values::TValueFormat::Dec);
    // The staged value is kept as data, not as text: BEEF in Hex shows as 48879 (0xBEEF) once the
    // row is switched to Dec. The item itself still shows its unread zero.
    EXPECT_EQ(model_->CellText(word, TVarColumn::Value), "48879");
    EXPECT_EQ(model_->RowItem(word).GetDisplayString(), "0");

    // Read only for a user: refused without touching it.
    ASSERT_TRUE(model_->SelectSection("6090"));
    // Permission 1 is read-only for a user, so the row gets no editor and an edit returns the
    // permission message.
    EXPECT_EQ(model_->Editor(0), TVarEditor::ReadOnly);
    EXPECT_EQ(model_->Edit(0, "5"), "no write permission");
}

// The model as any table view shows it: the value and the display mode are edited.
TEST_F(VariablesViewModelTest, AsATableTheValueAndTheModeAreEdited) {
    values::TTableSource& table = *model_;
    // Table columns are addressed by index; the enum values give the Value and Mode positions.
    constexpr int kValue = static_cast<int>(TVarColumn::Value);
    constexpr int kMode = static_cast<int>(TVarColumn::Mode);
    const int word = model_->FindRow("Word");
    EXPECT_EQ(table.ColumnCount(), kVarColumnCount);
    EXPECT_EQ(table.Header(kMode), VarColumnCaption(TVarColumn::Mode));
    EXPECT_EQ(table.CellEditor(word, kMode), values::TCellEditor::Choice);
    EXPECT_EQ(table.EditorName(word, kMode), "ModeEditor");
    // The mode editor offers the four display modes in this fixed order.
    EXPECT_EQ(table.CellChoices(word, kMode), (std::vector<std::string>{"SCALED", "DEC", "HEX", "BIN"}));
    EXPECT_EQ(table.CellEditor(word, kValue), values::TCellEditor::Text);
    EXPECT_EQ(table.EditorName(word, kValue), "ValueEditor");
    // Column 0 is not editable; setting it returns "This cell cannot be changed" (below).
    EXPECT_EQ(table.CellEditor(word, 0), values::TCellEditor::ReadOnly);

    // Setting the Mode cell from text switches the row's display mode, so "70000" is then checked
    // as a decimal.
    EXPECT_EQ(table.SetCellText(word, kMode, "DEC"), "");
    EXPECT_EQ(table.CellText(word, kMode), "DEC");
    EXPECT_EQ(table.SetCellText(word, kValue, "70000"), "Value out of 16 bit integer range!");
    // A refused value colours only its own cell, and the tooltip carries the refusal message until
    // a valid edit turns the cell Staged.
    EXPECT_EQ(table.CellLook(word, kValue).state, values::TCellState::Refused);
    EXPECT_EQ(table.CellLook(word, 0).state, values::TCellState::Plain) << "only the value cell is coloured";
    EXPECT_EQ(table.CellToolTip(word, kValue), "Value out of 16 bit integer range!");
    EXPECT_EQ(table.SetCellText(word, kValue, "12"), "");
    EXPECT_EQ(table.CellLook(word, kValue).state, values::TCellState::Staged);
    EXPECT_EQ(table.SetCellText(word, 0, "renamed"), "This cell cannot be changed");

    ASSERT_TRUE(model_->SelectSection("6090"));
    // Through the table, the read-only position row has no value editor, while the Bool row gets
    // the TRUE/FALSE choice.
    EXPECT_EQ(table.CellEditor(0, kValue), values::TCellEditor::ReadOnly);
    EXPECT_EQ(table.CellEditor(1, kValue), values::TCellEditor::Choice);
    EXPECT_EQ(table.CellChoices(1, kValue), (std::vector<std::string>{"TRUE", "FALSE"}));
}

TEST_F(VariablesViewModelTest, WriteSendsTheStagedRowsInOneCycleReadsThemBackAndMarksEachOutcome) {
    const int word = model_->FindRow("Word");
    const int speed = model_->FindRow("Speed");
    ASSERT_EQ(model_->Edit(word, "ABCD"), "");
    ASSERT_EQ(model_->Edit(speed, "-20"), "");
    service_.failing = {"Speed"};
    // Write returns true when it starts a cycle and the model stays Busy until that cycle ends, so
    // a second Write is turned down.
    ASSERT_TRUE(model_->Write());
    EXPECT_TRUE(model_->Busy());
    EXPECT_FALSE(model_->Write()) << "one cycle at a time";
    RunIdle();
    ASSERT_EQ(service_.cycles, 1);
    // Both staged rows go out in one cycle, and the same two items are read back in it.
    EXPECT_EQ(service_.writes.size(), 2u);
    EXPECT_EQ(service_.reads.size(), 2u) << "each written value read back";
    EXPECT_EQ(service_.provider.CurrentClient(), nullptr) << "the client stands aside while the cycle runs";
    service_.Complete();
    RunIdle();
    EXPECT_FALSE(model_->Busy());
    // The staged ABCD reaches the controller low byte first.
    EXPECT_EQ(service_.controller["Word"], (std::vector<uint8_t>{0xCD, 0xAB}));
    // Each staged row gets its own outcome: Word is Written, and Speed, whose name fails, is
    // Failed. Neither stays staged afterwards.
    EXPECT_EQ(model_->State(word), TVarRowState::Written);
    EXPECT_EQ(model_->RowMessage(word), kVarWritten);
    EXPECT_EQ(model_->CellText(word, TVarColumn::Value), "ABCDh");
    EXPECT_EQ(model_->State(speed), TVarRowState::Failed);
    EXPECT_EQ(model_->RowMessage(speed), kVarWriteFailed);
    EXPECT_EQ(model_->StagedCount(), 0);
    EXPECT_FALSE(model_->Write()) << "nothing staged";
}

TEST_F(VariablesViewModelTest, ReadTakesTheControllersValuesAndAFailedCycleStartNamesItsError) {
    ASSERT_TRUE(model_->SelectSection("6090"));
    service_.failing = {"6030"};
    ASSERT_TRUE(model_->Read());
    RunCycle();
    // 6007's controller bytes are 0x2710, shown in Dec as 10000.
    EXPECT_EQ(model_->CellText(0, TVarColumn::Value), "10000");
    // The failing Bool row is marked Failed; the next clean read puts it back to Plain and clears
    // its message.
    EXPECT_EQ(model_->State(1), TVarRowState::Failed);
    EXPECT_EQ(model_->RowMessage(1), kVarReadFailed);
    service_.failing.clear();
    ASSERT_TRUE(model_->Read());
    RunCycle();
    EXPECT_EQ(model_->State(1), TVarRowState::Plain) << "the next cycle works";
    EXPECT_EQ(model_->RowMessage(1), "");

    service_.refuse = "internal error";
    // The cycle start throws here. After the idle run the model is not busy, holds the thrown text
    // as LastError and has let the provider's turn go.
    ASSERT_TRUE(model_->Read());
    RunIdle();
    EXPECT_FALSE(model_->Busy());
    EXPECT_EQ(model_->LastError(), "internal error");
    EXPECT_EQ(service_.provider.CurrentClient(), nullptr);

    // A write that cannot run leaves the item with the controller's value and the row staged.
    ASSERT_TRUE(model_->SelectSection("User Defined"));
    const int word = model_->FindRow("Word");
    ASSERT_EQ(model_->Edit(word, "ABCD"), "");
    ASSERT_TRUE(model_->Write());
    RunIdle();
    EXPECT_EQ(model_->LastError(), "internal error");
    // The write never ran. The item still shows its zero data as "0000h", while the row stays
    // Staged and its cell still shows ABCD.
    EXPECT_EQ(model_->RowItem(word).GetDisplayString(), "0000h");
    EXPECT_EQ(model_->State(word), TVarRowState::Staged);
    EXPECT_EQ(model_->CellText(word, TVarColumn::Value), "ABCDh");
}

TEST_F(VariablesViewModelTest, PeriodicReadsPassOverTicksWhileACycleRuns) {
    ASSERT_TRUE(model_->SelectSection("6090"));
    // Tick starts nothing while periodic reads are off.
    EXPECT_FALSE(model_->Tick()) << "off";
    model_->SetPeriodic(true);
    ASSERT_TRUE(model_->Tick());
    RunIdle();
    // A tick during a running cycle is skipped rather than queued, so only two cycles are ever
    // started in this test.
    EXPECT_FALSE(model_->Tick()) << "the cycle is still running";
    // The controller value changes while the cycle is pending: 0x4E20 = 20000 is what Complete
    // returns.
    service_.controller["6007"] = {0x20, 0x4E, 0, 0};
    service_.Complete();
    RunIdle();
    EXPECT_EQ(model_->CellText(0, TVarColumn::Value), "20000");
    ASSERT_TRUE(model_->Tick());
    RunCycle();
    EXPECT_EQ(service_.cycles, 2);
    // CyclesDone counts finished cycles: two, matching the two started.
    EXPECT_EQ(model_->CyclesDone(), 2);
}

TEST_F(VariablesViewModelTest, RowsFollowTheServicesChangesAndKeepTheirStagedValues) {
    const int word = model_->FindRow("Word");
    ASSERT_EQ(model_->Edit(word, "0042"), "");
    TDirItem& user = *service_.sections.FindDir("User Defined");
    // Insert index 0 places "Flag" after Word, so it becomes row 1 once the model rebuilds.
    user.AddItem(manager_, "Flag", "Flag", TAddressing::ByAddress, 0, "Bool16");
    service_.provider.BeginUpdate();
    // A provider update (begin, then end) followed by an idle run makes the model rebuild its
    // rows. Word's staged 0042 survives the rebuild.
    service_.provider.EndOfUpdate();
    RunIdle();
    ASSERT_EQ(model_->RowCount(), 3);
    EXPECT_EQ(model_->FindRow("Flag"), 1);
    EXPECT_EQ(model_->State(model_->FindRow("Word")), TVarRowState::Staged);
    EXPECT_EQ(model_->CellText(model_->FindRow("Word"), TVarColumn::Value), "0042h");

    service_.sections.DeleteDir("User Defined");
    // The selected section is removed, so the model falls back to the one section a user still
    // sees ("6090") with its two rows.
    service_.sections.RemoveDeleted();
    service_.provider.BeginUpdate();
    service_.provider.EndOfUpdate();
    RunIdle();
    EXPECT_EQ(model_->SectionCount(), 1);
    EXPECT_EQ(model_->SelectedSection(), "6090");
    EXPECT_EQ(model_->RowCount(), 2);
}

TEST_F(VariablesViewModelTest, ACycleThatEndsAfterTheWindowClosedTouchesNothing) {
    ASSERT_TRUE(model_->Read());
    RunIdle();
    ASSERT_TRUE(service_.done);
    // The model is destroyed while its cycle is still pending, and the completion is then run
    // anyway.
    model_.reset();
    service_.Complete();  // under the sanitizer a completion reaching the freed model fails here
    RunIdle();
    // The service still applied the read to the item: Word takes the controller's 0x1234 without
    // the model.
    EXPECT_EQ(service_.sections.FindItem("Word")->GetDisplayString(), "1234h");
}

}  // namespace
}  // namespace tarvik::variables
