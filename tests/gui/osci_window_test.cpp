// The oscilloscope window's widgets on the offscreen platform, over recorded values given to its
// model: the graph paints the traces, a dragged rectangle and the wheel zoom, "Fit" and "Undo
// Zoom" act, a cursor is dragged and the readout follows, the axis table edits the model (and
// refuses what it cannot use), the list tab lists every sample, and without an oscilloscope the
// recording buttons are off.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QPushButton>
#include <QTabWidget>
#include <QWheelEvent>
#include <cmath>
#include <optional>

#include "gui/osci_channel_table.h"
#include "gui/osci_plot.h"
#include "gui/osci_window.h"
#include "gui/osci_window_list.h"
#include "offscreen_qt.h"
#include "platform/app_context.h"
#include "platform/headless_ui.h"

namespace tarvik::gui {
namespace {

class OsciWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureOffscreenApplication(); }
    // The item views make Qt's primary pointing device, a child of the application, which the
    // process's exit would free after Qt's device list is gone: it goes while the list exists.
    static void TearDownTestSuite() { delete QPointingDevice::primaryPointingDevice(); }
    OsciWindowTest() : window_(OsciViewContext{}) {
        ui_entry_.emplace(platform::Provide<platform::TUserInterface>(ui_));
        window_.resize(1000, 760);
        window_.show();
        QApplication::processEvents();
        // 2000 samples of a sine over 1 s from -0.2 s, with a one-sample spike at 1234.
        std::vector<double> sine(2000);
        for (size_t i = 0; i < sine.size(); ++i) sine[i] = 10 * std::sin(static_cast<double>(i) / 150);
        sine[1234] = 40;
        scope::TPlotTrace trace = scope::MakePlotTrace(sine, -0.2, 0.0005);
        trace.caption = "6090: 6007";
        trace.unit = "mm";
        scope::TPlotModel& model = window_.Model();
        model.SetTrace(0, trace);
        model.Axis(0).visible = true;
        model.Fit();
        model.ResetCursors();
        window_.Redraw();
        QApplication::processEvents();
    }

    // Mouse events at grid positions (the model's pixels).
    void Mouse(QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
        OsciPlot* plot = window_.Plot();
        const QPointF p = at + QPointF(plot->GridRect().topLeft());
        QMouseEvent event(type, p, plot->mapToGlobal(p), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                          buttons, Qt::NoModifier, &mouse_);
        QApplication::sendEvent(plot, &event);
    }
    void Drag(QPointF from, QPointF to) {
        Mouse(QEvent::MouseButtonPress, from, Qt::LeftButton);
        Mouse(QEvent::MouseMove, (from + to) / 2, Qt::LeftButton);
        Mouse(QEvent::MouseMove, to, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, to, Qt::NoButton);
    }
    // Pixels of the trace's colour in the painted graph.
    int TracePixels() {
        const QImage image = window_.Plot()->grab().toImage();
        const QColor colour = OsciPlot::ColorOf(window_.Model().ColorOf(0));
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                        std::abs(c.blue() - colour.blue()) < 60)
                    ++count;
            }
        return count;
    }

    platform::THeadlessUI ui_;
    // The events' device, gone with the test (Qt's primary device would outlive the application).
    QPointingDevice mouse_{"test mouse", 1, QInputDevice::DeviceType::Mouse, QPointingDevice::PointerType::Generic,
                           QInputDevice::Capability::Position, 1, 3};
    OsciWindow window_;
    // Taken out of the application context before what they name goes.
    std::optional<platform::TContextEntry> ui_entry_;
};

TEST_F(OsciWindowTest, PaintsTheTraceAndZoomsByRectangleWheelFitAndUndo) {
    scope::TPlotModel& model = window_.Model();
    ASSERT_GT(TracePixels(), 200) << "the trace is painted";
    const scope::TPlotView fitted = model.View();
    EXPECT_DOUBLE_EQ(fitted.timeLeft, -0.2);

    // A rectangle over the middle fifth of the time and the upper half of the height.
    const double w = model.Width(), h = model.Height();
    Drag({w * 0.4, 0}, {w * 0.6, h / 2});
    EXPECT_NEAR(model.View().timeDivWidth, fitted.timeDivWidth / 5, 1e-12);
    EXPECT_NEAR(model.View().channels[0].divWidth, fitted.channels[0].divWidth / 2, 1e-12);
    EXPECT_EQ(window_.Table()->Text(0, OsciChannelTable::kDivWidth).toStdString(),
              scope::TPlotModel::FormatNumber(model.View().timeDivWidth)) << "the table shows the zoom";
    ASSERT_TRUE(window_.Button("Undo Zoom")->isEnabled());

    // The wheel zooms the time axis at the pointer.
    OsciPlot* plot = window_.Plot();
    const QPointF at = QPointF(w / 3, h / 2) + QPointF(plot->GridRect().topLeft());
    const double t = model.TimeOfX(w / 3);
    QWheelEvent wheel(at, plot->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                      false, Qt::MouseEventNotSynthesized, &mouse_);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_NEAR(model.TimeOfX(w / 3), t, 1e-12);
    EXPECT_LT(model.View().timeDivWidth, fitted.timeDivWidth / 5);

    window_.Button("Undo Zoom")->click();
    window_.Button("Undo Zoom")->click();
    EXPECT_EQ(model.View(), fitted);
    window_.Button("Undo Zoom")->click();  // and the fit made before the test
    EXPECT_FALSE(window_.Button("Undo Zoom")->isEnabled());

    model.Axis(0).divWidth = 1000;
    window_.Button("Fit")->click();
    EXPECT_EQ(model.View().channels[0].divWidth, fitted.channels[0].divWidth);
    EXPECT_TRUE(ui_.MessageBoxCalls().empty());
}

TEST_F(OsciWindowTest, CursorDraggedAndReadOut) {
    scope::TPlotModel& model = window_.Model();
    const QString before = window_.Readout()->text();
    EXPECT_TRUE(before.startsWith("t1: ")) << before.toStdString();
    EXPECT_TRUE(before.contains("6090: 6007: ")) << before.toStdString();
    const double x1 = model.XOfTime(model.Cursor(0));
    Drag({x1, 100}, {x1 + 40, 100});
    EXPECT_NEAR(model.Cursor(0), model.TimeOfX(x1 + 40), 1e-12);
    EXPECT_EQ(model.View().timeLeft, -0.2) << "dragging a cursor does not zoom";
    EXPECT_NE(window_.Readout()->text(), before);
    const scope::TCursorReadout r = model.Readout();
    EXPECT_TRUE(window_.Readout()->text().contains(QString::fromStdString(scope::TPlotModel::FormatNumber(*r.values1[0]))));
}

TEST_F(OsciWindowTest, AxisTableEditsTheModelAndRefusesWhatItCannotUse) {
    OsciChannelTable* table = window_.Table();
    scope::TPlotModel& model = window_.Model();
    const int row = OsciChannelTable::RowOf(0);
    table->Enter(row, OsciChannelTable::kDivWidth, "2.5");
    EXPECT_EQ(model.View().channels[0].divWidth, 2.5);
    table->Enter(row, OsciChannelTable::kDivWidth, "0");
    EXPECT_EQ(model.View().channels[0].divWidth, 2.5);
    EXPECT_EQ(table->Text(row, OsciChannelTable::kDivWidth), "2.5") << "a refused number shows the model's";
    table->Enter(row, OsciChannelTable::kOffset, "-1.25");
    EXPECT_EQ(model.View().channels[0].offset, -1.25);
    table->Enter(row, OsciChannelTable::kOffset, "1.2345678");
    EXPECT_EQ(table->Text(row, OsciChannelTable::kOffset), "1.2345678") << "shown as stored, not rounded";
    table->Enter(row, OsciChannelTable::kOffset, "-1.25");
    table->Enter(row, OsciChannelTable::kUnit, "mm");
    EXPECT_EQ(model.View().channels[0].unit, "mm");
    table->Enter(0, OsciChannelTable::kOffset, "abc");
    EXPECT_EQ(model.View().timeLeft, -0.2);
    table->Enter(0, OsciChannelTable::kOffset, "0.1");
    EXPECT_EQ(model.View().timeLeft, 0.1);

    QComboBox* colours = table->ColorBox(0);
    ASSERT_NE(colours, nullptr) << "the colour box stays open";
    colours->setCurrentIndex(colours->findText("Red"));
    EXPECT_EQ(model.View().channels[0].color, 0x0000E0);
    table->Enter(row, OsciChannelTable::kVisible, static_cast<int>(Qt::Unchecked), Qt::CheckStateRole);
    EXPECT_FALSE(model.View().channels[0].visible);
    EXPECT_EQ(TracePixels(), 0) << "a hidden channel is not painted";
}

TEST_F(OsciWindowTest, ListTabListsEverySampleAndButtonsNeedAnOscilloscope) {
    window_.Tabs()->setCurrentIndex(1);
    OsciListPanel* list = window_.List();
    ASSERT_EQ(list->model()->rowCount(), 2000);
    ASSERT_EQ(list->model()->columnCount(), 2);
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), "6090: 6007(mm)");
    EXPECT_EQ(list->model()->data(list->model()->index(0, 0)).toString(), "-0.2");
    EXPECT_EQ(list->model()->data(list->model()->index(1234, 1)).toString(), "40");
    for (const char* caption : {"Start", "Stop", "Abort", "Settings...", "Export CSV...", "Load", "Save"})
        EXPECT_FALSE(window_.Button(caption)->isEnabled()) << caption;
    EXPECT_TRUE(window_.Button("Fit")->isEnabled());
}

}  // namespace
}  // namespace tarvik::gui
