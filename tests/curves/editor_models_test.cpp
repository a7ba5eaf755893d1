// The wizard dialog and curve editor without windows: defaults in the user's units, the
// proposal, refusals in the error box and the preview's status line, the file wizard's refusal;
// the editor's table, its question before the first hand edit of a wizard's curve, row edits,
// import and export, and the panel.
#include <gtest/gtest.h>

#include "curves/curve_editor_model.h"
#include "curves/curves_fixture.h"
#include "curves/wizard_dialog_model.h"
#include "support/temp_dir.h"

namespace tarvik::curves {
namespace {

using units::TUnitSystem;

// Adds a temporary folder for the file wizard and for import and export.
class EditorModelsTest : public testing::CurvesTest {
protected:
    tarvik::testing::TempDir dir_;
};

// The default dialog in Metric units starts on the first type and its sine wizard, shows three
// parameters in ms and mm, and proposes 201 points.
TEST_F(EditorModelsTest, WizardDialogProposesRefusesAndMakes) {
    TWizardDialogModel dialog(manager_, &units_, TUnitSystem::Metric);
    EXPECT_EQ(dialog.TypeCaption(dialog.TypeIndex()), "Position over Time");
    EXPECT_EQ(dialog.Wizard()->Name(), "SinPosTime");
    EXPECT_EQ(dialog.name, "Curve");
    ASSERT_EQ(dialog.ParameterCount(), 3);
    EXPECT_EQ(dialog.Text(0), "200");
    EXPECT_EQ(dialog.ParameterUnit(0), "ms");
    EXPECT_EQ(dialog.Text(2), "100");
    EXPECT_EQ(dialog.ParameterUnit(2), "mm");
    EXPECT_EQ(dialog.points, 201);
    EXPECT_EQ(dialog.InfoText(0), "100 mm");

    // 2000000 ms is above the 1000000 ms limit. The same message appears as the preview's status
    // and as Accept's failure, and Accept returns no curve.
    dialog.SetText(0, "2000000");
    const std::string range = "Parameter 'Time' out of Range!\r\rMinimal Value: 0.1 ms\rMaximal Value: 1000000 ms\r";
    EXPECT_EQ(dialog.Preview().status, range);
    std::string failure;
    EXPECT_EQ(dialog.Accept(failure), nullptr);
    EXPECT_EQ(failure, range);

    // With 1000 ms the preview proposes 501 points, and SetPoints then overrides that count, so
    // the curve that is made has 11 setpoints.
    dialog.SetText(0, "1000");
    dialog.id = 9;
    auto preview = dialog.Preview();
    ASSERT_NE(preview.curve, nullptr) << preview.status;
    EXPECT_EQ(preview.status, "501 points");
    dialog.SetPoints(11);
    auto curve = dialog.Accept(failure);
    ASSERT_NE(curve, nullptr) << failure;
    EXPECT_EQ(curve->Count(), 11);
    EXPECT_EQ(curve->Info().ID, 9);
    // An ID above 100 is refused by curve creation, and its message reaches failure unchanged.
    dialog.id = 101;
    EXPECT_EQ(dialog.Accept(failure), nullptr);
    EXPECT_EQ(failure, "TCurve.Create: the curve ID must lie within 1 and 100");
}

// The file wizard is found by name among the wizards of type index 1, so the test does not depend
// on where it sits in the list.
TEST_F(EditorModelsTest, FileWizardNeedsAnExistingFile) {
    TWizardDialogModel dialog(manager_, &units_, TUnitSystem::Metric);
    dialog.SelectType(1);
    int file_wizard = -1;
    for (size_t i = 0; i < dialog.Wizards().size(); ++i)
        if (dialog.Wizards()[i]->Name() == "FromFileInc") file_wizard = static_cast<int>(i);
    ASSERT_GE(file_wizard, 0);
    dialog.SelectWizard(file_wizard);
    // A missing file is refused in the dialog with a message telling the user what to do.
    dialog.file = dir_ / "missing.txt";
    std::string failure;
    EXPECT_EQ(dialog.Accept(failure), nullptr);
    EXPECT_EQ(failure, "Choose an existing file or change the wizard type!");
    // The three lines are each scaled by 10000, giving the raw setpoints 0, 10000 and 40000.
    dir_.Write("cam.txt", "0\r\n1\r\n4\r\n");
    dialog.file = dir_ / "cam.txt";
    auto curve = dialog.Accept(failure);
    ASSERT_NE(curve, nullptr) << failure;
    EXPECT_EQ(curve->Data(), (std::vector<int64_t>{0, 10000, 40000}));
    // A curve made by an Inc wizard is not a time curve, and its x column is headed in Inc.
    TCurveEditorModel editor(*curve, TUnitSystem::Metric);
    EXPECT_FALSE(editor.IsTimeCurve());
    EXPECT_EQ(editor.Header(TCurveEditorModel::kXColumn), "x [Inc]");
}

// The default sine curve with five points puts row 2 at 100 ms with 50 mm, which is raw 500000.
TEST_F(EditorModelsTest, FirstHandEditOfAWizardCurveAsksThenMakesItManual) {
    TWizardDialogModel dialog(manager_, &units_, TUnitSystem::Metric);
    dialog.SetPoints(5);
    std::string failure;
    auto curve = dialog.Accept(failure);
    ASSERT_NE(curve, nullptr) << failure;
    TCurveEditorModel editor(*curve, TUnitSystem::Metric);
    EXPECT_TRUE(editor.IsTimeCurve());
    EXPECT_EQ(editor.Header(TCurveEditorModel::kXColumn), "x [ms]");
    EXPECT_EQ(editor.CellText(2, TCurveEditorModel::kXColumn), "100");
    EXPECT_EQ(editor.CellText(2, TCurveEditorModel::kValueColumn), "50");
    EXPECT_EQ(editor.CellText(2, TCurveEditorModel::kRawColumn), "500000");

    // The queued No answers the question asked before the first hand edit. The edit is not
    // applied, the setpoint stays 500000, and the curve remains a wizard curve.
    ui_.QueueResponse(platform::TMsgDlgResult::No);
    EXPECT_EQ(editor.SetCellText(2, TCurveEditorModel::kValueColumn, "60"), "The curve stays as its wizard made it");
    EXPECT_EQ(curve->GetData(2), 500000);
    EXPECT_FALSE(curve->IsManual());
    // A comma is not accepted as the decimal separator.
    EXPECT_EQ(editor.SetCellText(2, TCurveEditorModel::kValueColumn, "6,0"), "'6,0' is not a valid floating point value");

    // After Yes, 60 mm is stored as raw 600000 and the curve becomes manual; the last message box
    // shows the question.
    ui_.QueueResponse(platform::TMsgDlgResult::Yes);
    EXPECT_EQ(editor.SetCellText(2, TCurveEditorModel::kValueColumn, "60"), "");
    EXPECT_EQ(curve->GetData(2), 600000);
    EXPECT_TRUE(curve->IsManual());
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, kMakeManualQuestion);
    // The number of message boxes so far, compared at the end to prove that no later edit asks
    // again.
    const size_t asked = ui_.MessageBoxCalls().size();

    // Manual now: no more questions.
    EXPECT_EQ(editor.SetCellText(0, TCurveEditorModel::kRawColumn, "7"), "");
    EXPECT_EQ(editor.InsertRow(1), "");
    EXPECT_EQ(editor.AppendRow(), "");
    EXPECT_EQ(editor.DeleteRow(0), "");
    EXPECT_EQ(editor.DragPoint(0, 1.5), "");
    // The index column cannot be edited.
    EXPECT_EQ(editor.SetCellText(0, TCurveEditorModel::kIndexColumn, "1"), values::kCellNotEditable);
    // 4294967296 is one more than the largest 32-bit unsigned value and is refused as an integer.
    EXPECT_EQ(editor.SetCellText(0, TCurveEditorModel::kRawColumn, "4294967296"), "'4294967296' is not a valid integer value");
    EXPECT_EQ(ui_.MessageBoxCalls().size(), asked);
    // Row 0 first gets raw 7, and a row is inserted at 1 and another appended; the appended row
    // holds 1000000. Deleting row 0 moves the inserted row to the front, where the drag to 1.5 mm
    // makes it raw 15000.
    EXPECT_EQ(curve->Data(), (std::vector<int64_t>{15000, 146447, 600000, 853553, 1000000, 1000000}));
    EXPECT_EQ(editor.RowCount(), 6);
    // Each entry is the step between neighbours, 4-1=3 and 9-4=5, so the result has one entry
    // fewer than its input.
    EXPECT_EQ(TCurveEditorModel::Differences({1, 4, 9}), (std::vector<double>{3, 5}));

    // Exporting and then importing into the cleared curve brings back all six setpoints.
    editor.ExportValues(dir_ / "out.txt");
    curve->Clear();
    EXPECT_EQ(editor.ImportValues(dir_ / "out.txt"), "");
    EXPECT_EQ(curve->Count(), 6);
    EXPECT_EQ(curve->GetData(1), 146447);
    // A single value is below the minimum of two, so the import is refused and the curve keeps its
    // six setpoints.
    dir_.Write("one.txt", "1\n");
    EXPECT_EQ(editor.ImportValues(dir_ / "one.txt"),
              "File '" + (dir_ / "one.txt") + "': a curve needs 2 to 5000 values, one per line!");
    EXPECT_EQ(curve->Count(), 6);

    // The panel rows are name and value pairs: the name comes first, the type is in row 2, the
    // mode in row 3 reads Manual after the hand edit, and the maximum in mm comes last.
    const auto panel = editor.Panel();
    ASSERT_GE(panel.size(), 4u);
    EXPECT_EQ(panel[0], (std::pair<std::string, std::string>{"Name", "Curve"}));
    EXPECT_EQ(panel[2].second, "Position over Time");
    EXPECT_EQ(panel[3].second, "Manual");
    EXPECT_EQ(panel.back(), (std::pair<std::string, std::string>{"Maximum", "100 mm"}));
}

}  // namespace
}  // namespace tarvik::curves
