// The curve wizard dialog and the curve editor on a real Qt platform (offscreen, or Xvfb) over
// the shipped curve definitions: the dialog's refusal in an error box and in the preview's
// status line, a curve made and plotted, the editor's question before the first hand edit and a
// value typed into its table. With TARVIK_SCREENSHOT set (the Xvfb run) the editor is saved
// there as a PNG.
#include <gtest/gtest.h>

#include <cmath>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>

#include "curves/curves_fixture.h"
#include "gui/curve_editor_window.h"
#include "gui/curve_wizard_dialog.h"
#include "gui/osci_plot.h"

namespace tarvik::gui {
namespace {

using units::TUnitSystem;

// Adds one QApplication for the whole suite to CurvesTest, whose manager_, units_ and ui_ the
// tests use.
class CurveWindowsTest : public curves::testing::CurvesTest {
protected:
    // Taken down before the process exits: Qt's input devices must not outlive it.
    static void SetUpTestSuite() {
        // Without TARVIK_SCREENSHOT the offscreen platform is forced; with it, the platform comes
        // from the environment. Either way the setting must be made before the QApplication is
        // constructed.
        if (!std::getenv("TARVIK_SCREENSHOT")) qputenv("QT_QPA_PLATFORM", "offscreen");
        // argc and argv are static because QApplication requires them to stay valid for its whole
        // lifetime.
        static int argc = 1;
        static char name[] = "curve_windows_test";
        static char* argv[] = {name, nullptr};
        app_ = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app_.reset(); }
    // Each editor window takes ownership of its own unit table, filled from the manager's unit IDs
    // through units_.FindDeviceUnit.
    std::unique_ptr<curves::TDeviceUnitTable> UnitsCopy() {
        auto table = std::make_unique<curves::TDeviceUnitTable>();
        table->CopyUnits(manager_.UnitIDs(), [this](int32_t id) { return units_.FindDeviceUnit(id); });
        return table;
    }

private:
    static inline std::unique_ptr<QApplication> app_;
};

TEST_F(CurveWindowsTest, DialogRefusesShowsThePreviewAndMakesTheCurve) {
    QtCurveWizardDialog dialog(manager_, &units_, TUnitSystem::Metric);
    // With the defaults the first parameter reads 200 and the curve has 201 points; setting it to
    // 100 below gives 101.
    EXPECT_EQ(dialog.Parameter(0)->text(), "200");
    EXPECT_EQ(dialog.Points()->value(), 201);
    EXPECT_EQ(dialog.Status()->text(), "201 points");
    // 2000000 exceeds the maximal 1000000 ms, so the status line shows the range message at once,
    // before OK is pressed.
    dialog.Parameter(0)->setText("2000000");
    const QString range = "Parameter 'Time' out of Range!\r\rMinimal Value: 0.1 ms\rMaximal Value: 1000000 ms\r";
    EXPECT_EQ(dialog.Status()->text(), range);
    // OK with the invalid parameter shows the same text in a message box recorded by ui_, leaves
    // the dialog rejected and yields no curve.
    dialog.OkButton()->click();
    ASSERT_FALSE(ui_.MessageBoxCalls().empty());
    EXPECT_EQ(QString::fromStdString(ui_.MessageBoxCalls().back().text), range);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.TakeCurve(), nullptr);

    dialog.Parameter(0)->setText("100");
    EXPECT_EQ(dialog.Points()->value(), 101);
    dialog.OkButton()->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    auto curve = dialog.TakeCurve();
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->Count(), 101);
    EXPECT_EQ(curve->Name(), "Curve");
}

TEST_F(CurveWindowsTest, FileWizardWithoutAFileIsRefused) {
    QtCurveWizardDialog dialog(manager_, &units_, TUnitSystem::Metric);
    dialog.Types()->setCurrentIndex(1);
    dialog.WizardChoice()->setCurrentIndex(5);
    // The assert confirms that this type and wizard index select the FromFileInc wizard.
    ASSERT_EQ(dialog.Model().Wizard()->Name(), "FromFileInc");
    dialog.FileName()->setText("/nonexistent/cam.txt");
    // A path that does not exist is refused in the status line even before OK.
    EXPECT_EQ(dialog.Status()->text(), "Choose an existing file or change the wizard type!");
    dialog.OkButton()->click();
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, "Choose an existing file or change the wizard type!");
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
}

TEST_F(CurveWindowsTest, EditorAsksBeforeTheFirstHandEditAndPlots) {
    // The model accepted with its defaults gives the 201-point curve the table is checked against.
    curves::TWizardDialogModel model(manager_, &units_, TUnitSystem::Metric);
    std::string failure;
    auto curve = model.Accept(failure);
    ASSERT_NE(curve, nullptr) << failure;
    QtCurveEditorWindow window(manager_, UnitsCopy(), TUnitSystem::Metric, "Box1");
    window.AddCurve(std::move(curve));
    ASSERT_NE(window.Editor(), nullptr);
    EXPECT_EQ(window.Table()->model()->rowCount(), 201);
    ASSERT_NE(window.Plot().Trace(0), nullptr);
    EXPECT_EQ(window.Plot().ReadoutText()[0].substr(0, 4), "t1: ");
    EXPECT_TRUE(window.Panel()->text().contains("Type: Position over Time"));

    ui_.QueueResponse(platform::TMsgDlgResult::Yes);
    const QModelIndex cell = window.Table()->model()->index(100, curves::TCurveEditorModel::kValueColumn);
    // The value 12.5 in row 100 is stored as 125000 raw, that is 12.5 mm in steps of 0.1 µm.
    EXPECT_TRUE(window.Table()->model()->setData(cell, "12.5", Qt::EditRole));
    EXPECT_EQ(ui_.MessageBoxCalls().back().text, curves::kMakeManualQuestion);
    // The queued Yes answered the question, so the curve has turned manual and the panel's wizard
    // line reads Manual.
    EXPECT_TRUE(window.Editor()->Curve().IsManual());
    EXPECT_EQ(window.Editor()->Curve().GetData(100), 125000);
    EXPECT_TRUE(window.Panel()->text().contains("Wizard: Manual"));
    // Checking both difference boxes adds traces 1 and 2 to the plot.
    window.FirstDifference()->setChecked(true);
    window.SecondDifference()->setChecked(true);
    EXPECT_NE(window.Plot().Trace(1), nullptr);
    EXPECT_NE(window.Plot().Trace(2), nullptr);

    if (const char* screenshot = std::getenv("TARVIK_SCREENSHOT")) {
        // The window is shown only in the screenshot run; processEvents lets it lay out and paint
        // before grab.
        window.show();
        QApplication::processEvents();
        const QImage image = window.grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshot, "PNG"));
    }
}

TEST_F(CurveWindowsTest, APointDraggedInThePlotTakesTheValueUnderThePointer) {
    curves::TWizardDialogModel model(manager_, &units_, TUnitSystem::Metric);
    std::string failure;
    auto curve = model.Accept(failure);
    ASSERT_NE(curve, nullptr) << failure;
    // The curve is made manual beforehand so the drag edits without a question; the final check
    // that no message box was recorded depends on this.
    curve->MakeManual();
    QtCurveEditorWindow window(manager_, UnitsCopy(), TUnitSystem::Metric, "Box1");
    window.AddCurve(std::move(curve));
    window.show();
    QApplication::processEvents();
    // Fit comes before any pixel position is computed, so the mapping used below is the same one
    // the drag sees.
    window.Plot().Fit();
    scope::TPlotModel& plot = window.Plot();
    const scope::TPlotTrace& trace = *plot.Trace(0);
    // XOfTime and YOfValue are relative to the grid, so the grid's top-left corner is added to get
    // widget coordinates; PointAt takes grid-relative coordinates again.
    const QPointF corner = window.PlotWidget()->GridRect().topLeft();
    // Point 50 lies at time 50 × sampleTime with its current value on channel 0; the target keeps
    // that x and moves to the row of 40.0.
    const QPointF from = corner + QPointF(plot.XOfTime(50 * trace.sampleTime), plot.YOfValue(0, trace.values[50]));
    const QPointF to(from.x(), corner.y() + plot.YOfValue(0, 40.0));
    // Confirms that the press position hits point 50 before dragging.
    ASSERT_EQ(window.PointAt(from.x() - corner.x(), from.y() - corner.y()), 50);
    const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        // The events are delivered synchronously to the plot widget, with the global position
        // mapped from the widget position.
        QMouseEvent event(type, at, window.PlotWidget()->mapToGlobal(at), Qt::LeftButton, buttons, Qt::NoModifier);
        QCoreApplication::sendEvent(window.PlotWidget(), &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton);
    send(QEvent::MouseMove, to, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, to, Qt::NoButton);
    // Within a pixel of 40 mm (raw 0.1 µm).
    const double pixel_mm = std::fabs(plot.ValueOfY(0, 0) - plot.ValueOfY(0, 1));
    // GetData is in raw 0.1 µm, so multiplying by 1e-4 gives mm: 400000 raw is 40 mm.
    EXPECT_NEAR(window.Editor()->Curve().GetData(50) * 1e-4, 40.0, pixel_mm);
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(CurveWindowsTest, AMasterCurveHasNoFrequencyReadout) {
    curves::TWizardDialogModel model(manager_, &units_, TUnitSystem::Metric);
    // Type 1 gives a curve whose readout starts with "x1: " and shows Inc instead of Hz, as
    // checked below.
    model.SelectType(1);
    std::string failure;
    auto curve = model.Accept(failure);
    ASSERT_NE(curve, nullptr) << failure;
    QtCurveEditorWindow window(manager_, UnitsCopy(), TUnitSystem::Metric, "Box1");
    window.AddCurve(std::move(curve));
    // A second master curve: the first stays in the plot beside it, on its value axis.
    model.SelectWizard(0);
    model.name = "Second";
    window.AddCurve(model.Accept(failure));
    ASSERT_NE(window.Plot().Trace(0), nullptr);
    EXPECT_EQ(window.Plot().Trace(0)->caption, "Second");
    ASSERT_NE(window.Plot().Trace(3), nullptr);
    EXPECT_EQ(window.Plot().Trace(3)->caption, "Curve");
    EXPECT_EQ(window.Plot().View().channels[3].divWidth, window.Plot().View().channels[0].divWidth);
    const std::string readout = window.Plot().ReadoutText()[0];
    EXPECT_EQ(readout.substr(0, 4), "x1: ");
    EXPECT_EQ(readout.find("Hz"), std::string::npos);
    EXPECT_NE(readout.find("Inc"), std::string::npos);
}

}  // namespace
}  // namespace tarvik::gui
