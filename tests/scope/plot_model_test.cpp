// The oscilloscope graph's model without a window: transforms, min/max decimation (spikes kept,
// two points per pixel column), ticks, trigger marks, cursor readout, zoom by rectangle, wheel
// and "Fit" with its undo stack, and the list tab.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scope/chan_data.h"
#include "scope/plot_model.h"
#include "scope/plot_model_list.h"

namespace tarvik::scope {
namespace {

// A 500 x 400 pixel grid: 50 pixels per time division, 50 per value division.
class PlotModelTest : public ::testing::Test {
protected:
    // The grid is ten time divisions of 50 px across the width and eight value divisions of 50 px
    // down the height, with each channel's offset on the middle line at y 200. Every channel is
    // made visible so polylines and ticks are produced.
    PlotModelTest() {
        model_.SetSize(500, 400);
        for (int c = 0; c < model_.ChannelCount(); ++c) model_.Axis(c).visible = true;
    }
    // Value i at index i, so with sample time 1 a sample's value equals its time.
    static std::vector<double> Ramp(size_t n) {
        std::vector<double> v(n);
        for (size_t i = 0; i < n; ++i) v[i] = static_cast<double>(i);
        return v;
    }
    TPlotModel model_;
};

// y = 200 − (value − offset) / divWidth × 50. For channel 0, 140 lies (140 − 100) / 10 = 4
// divisions up, giving y 0. x = (t − left) / div × 50, so t 0 with left −2 ms at 1 ms per division
// lands at x 100, and x 500 reads back −0.002 + 10 × 0.001 = 0.008.
TEST_F(PlotModelTest, TransformsPerChannelShareOneGrid) {
    model_.SetTimeDivWidth(0.001);
    model_.SetTimeLeft(-0.002);
    // The axis fields are: visible, colour, value per division, offset and unit.
    model_.Axis(0) = {true, 0, 10.0, 100.0, "mm"};
    model_.Axis(1) = {true, 0, 0.5, 0.0, "A"};
    struct Case {
        int channel;
        double value;
        double y;
    } cases[] = {
        {0, 100.0, 200.0},  // the offset sits on the middle line
        {0, 140.0, 0.0},    // four divisions up: the top edge
        {0, 60.0, 400.0},
        {1, 0.0, 200.0},
        {1, 1.0, 100.0},    // two divisions of 0.5
        {1, -2.0, 400.0},
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(model_.YOfValue(c.channel, c.value), c.y) << c.channel << " " << c.value;
        EXPECT_DOUBLE_EQ(model_.ValueOfY(c.channel, c.y), c.value);
    }
    EXPECT_DOUBLE_EQ(model_.XOfTime(-0.002), 0.0);
    EXPECT_DOUBLE_EQ(model_.XOfTime(0.0), 100.0);
    EXPECT_NEAR(model_.TimeOfX(500), 0.008, 1e-15);
}

// A division width of 0 would make the transform divide by zero, so loading replaces it with 1.
// Storing writes every axis back except the time offset, which keeps the loaded −1.5 rather than
// the view's 7.0.
TEST_F(PlotModelTest, DisplaySettingsLoadAndStoreLeavingTheTimeOffset) {
    TDisplaySettings display;
    display.AxisXInfo = {false, 0, 0.25, -1.5, "ms"};
    display.Axes[2] = {true, 0xFF, 2.0, 3.0, "rpm"};
    display.Axes[3].DivWidth = 0;  // unusable: one per division
    model_.LoadDisplay(display);
    EXPECT_EQ(model_.View().timeDivWidth, 0.25);
    EXPECT_EQ(model_.View().timeLeft, -1.5);
    EXPECT_EQ(model_.View().channels[2], (TPlotChannelAxis{true, 0xFF, 2.0, 3.0, "rpm"}));
    EXPECT_EQ(model_.View().channels[3].divWidth, 1.0);

    model_.SetTimeUnit({"ms", 0.001});
    model_.SetTimeDivWidth(0.5);
    model_.SetTimeLeft(7.0);
    model_.Axis(1).offset = 9.0;
    model_.StoreDisplay(display);
    EXPECT_EQ(display.AxisXInfo.DivWidth, 0.5);
    EXPECT_EQ(display.AxisXInfo.Offset, -1.5) << "the recording's time offset is not the view's";
    EXPECT_EQ(display.Axes[1].Offset, 9.0);
    EXPECT_EQ(display.Axes[2].DispUnit, "rpm");
}

// Value i at i s sits i divisions up and i divisions right, giving x = 50i and y = 200 − 50i. With
// no more than one sample per pixel, nothing is decimated.
TEST_F(PlotModelTest, FewSamplesAreJoinedOneByOne) {
    // 11 samples across 10 divisions of 1 s: one sample per division, 50 px apart.
    model_.SetTimeDivWidth(1.0);
    model_.SetTrace(0, MakePlotTrace(Ramp(11), 0.0, 1.0));
    const std::vector<TPlotPoint> points = model_.Polyline(0);
    ASSERT_EQ(points.size(), 11u);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_DOUBLE_EQ(points[i].x, 50.0 * static_cast<double>(i));
        EXPECT_DOUBLE_EQ(points[i].y, 200.0 - 50.0 * static_cast<double>(i));
    }
}

// The cases place the spike at the first sample, at the last sample and in the middle, with widths
// that are not multiples of ten. Each time axis spans exactly the whole recording. The point count
// must stay between one and two points per column (plus the ends), and the three-division spike at
// y 50 must appear exactly once.
TEST_F(PlotModelTest, DecimationDrawsTwoPointsPerColumnAndKeepsOneSampleSpikes) {
    struct Case {
        size_t samples;
        size_t spike;
        double width;
    } cases[] = {{65535, 40000, 500}, {65535, 0, 500}, {65535, 65534, 333}, {5000, 2501, 1000}, {1001, 17, 499}};
    for (const Case& c : cases) {
        TPlotModel model;
        model.SetSize(c.width, 400);
        std::vector<double> values(c.samples, 0.0);
        values[c.spike] = 3.0;  // one sample, three divisions up
        model.SetTrace(1, MakePlotTrace(values, 0.0, 1e-3));
        // (samples − 1) sample times spread over the ten time divisions.
        model.SetTimeDivWidth(static_cast<double>(c.samples - 1) * 1e-3 / kPlotDivisionsX);  // all of it
        const std::vector<TPlotPoint> points = model.Polyline(1);
        EXPECT_LE(points.size(), 2 * static_cast<size_t>(std::ceil(c.width)) + 2) << c.samples;
        EXPECT_GE(points.size(), static_cast<size_t>(c.width)) << c.samples;
        size_t spikes = 0;
        for (size_t i = 0; i < points.size(); ++i) {
            if (points[i].y == 200.0 - 150.0) ++spikes;
            if (i > 0) {
                EXPECT_LE(points[i - 1].x, points[i].x) << "left to right";
            }
        }
        EXPECT_EQ(spikes, 1u) << c.samples << " spike at " << c.spike;
    }
}

// 3000 samples over 500 px gives six samples per column, so samples 1800 and 1801 fall into column
// 300. A column with a constant value yields one point, which makes 499 + 2 = 501 points. Value 2
// at y 100 must come before value −2 at y 300.
TEST_F(PlotModelTest, DecimationKeepsEachColumnsMinimumAndMaximumInSamplingOrder) {
    // 3000 samples over 500 px: six per column; a rising then falling pair stays in that order.
    std::vector<double> values(3000, 0.0);
    values[1800] = 2.0;
    values[1801] = -2.0;
    model_.SetTimeDivWidth(300.0);
    model_.SetTrace(0, MakePlotTrace(values, 0.0, 1.0));
    const std::vector<TPlotPoint> points = model_.Polyline(0);
    ASSERT_EQ(points.size(), 500u + 1);  // the zero columns give one point, column 300 two
    auto at = std::find_if(points.begin(), points.end(), [](const TPlotPoint& p) { return p.y == 100.0; });
    ASSERT_NE(at, points.end());
    EXPECT_EQ((at + 1)->y, 300.0);
}

// The view covers 20.5..30.5 s. Samples 21..30 lie inside, and one neighbour on each side is kept
// so the line runs out of both edges: 12 points. Past the recording only the last sample remains.
TEST_F(PlotModelTest, ZoomedInPartsRunOutOfTheGridAtBothEdges) {
    model_.SetTrace(0, MakePlotTrace(Ramp(100), 0.0, 1.0));
    model_.SetTimeDivWidth(1.0);
    model_.SetTimeLeft(20.5);  // samples 21..30 inside, 20 and 31 outside
    const std::vector<TPlotPoint> points = model_.Polyline(0);
    ASSERT_EQ(points.size(), 12u);
    EXPECT_LT(points.front().x, 0.0);
    EXPECT_GT(points.back().x, 500.0);
    model_.SetTimeLeft(200.0);  // past the recording
    EXPECT_EQ(model_.Polyline(0).size(), 1u) << "the last sample leads in from the left";
    EXPECT_TRUE(model_.Polyline(2).empty()) << "no trace";
}

// At 0.1 ms per division starting at −0.3 ms, the eleven time ticks read −0.3 to 0.7 in ms, with 0
// at x 150. The nine value ticks run from 1.5 + 4 × 0.2 = 2.3 at the top, through 1.5 on the
// middle line, down to 0.7.
TEST_F(PlotModelTest, TicksLabelEveryGridLine) {
    model_.SetTimeUnit({"ms", 0.001});
    model_.SetTimeDivWidth(0.0001);
    model_.SetTimeLeft(-0.0003);
    const std::vector<TPlotTick> time = model_.TimeTicks();
    ASSERT_EQ(time.size(), 11u);
    EXPECT_EQ(time[0].text, "-0.3");
    EXPECT_EQ(time[3].text, "0");
    EXPECT_EQ(time[3].position, 150.0);
    EXPECT_EQ(time[10].text, "0.7");
    model_.Axis(0).divWidth = 0.2;
    model_.Axis(0).offset = 1.5;
    const std::vector<TPlotTick> values = model_.ValueTicks(0);
    ASSERT_EQ(values.size(), 9u);
    EXPECT_EQ(values[0].text, "2.3");
    EXPECT_EQ(values[4].text, "1.5");
    EXPECT_EQ(values[4].position, 200.0);
    EXPECT_EQ(values[8].text, "0.7");
    EXPECT_EQ(model_.FormatTime(0.0125), "12.5 ms");
    // A unit without a usable scale shows seconds rather than infinities.
    for (double scale : {0.0, std::nan(""), HUGE_VAL}) {
        model_.SetTimeUnit({"?", scale});
        EXPECT_EQ(model_.FormatTime(0.0125), "0.0125 ?") << scale;
        EXPECT_EQ(model_.TimeTicks()[3].text, "0") << scale;
    }
}

// Cursor values come from the nearest sample. At 0 ms that is sample 10, value 10, and at 20.4 ms
// it is sample 30 at 20 ms, value 30. Δt still uses the cursor times, 0.0204 s, and the frequency
// is 1/Δt. Each channel line shows "caption: v1 | v2 unit", with "-" where a cursor has no value.
TEST_F(PlotModelTest, CursorsReadTimesDifferenceFrequencyAndEachChannelsValues) {
    model_.SetTrace(0, MakePlotTrace(Ramp(100), -0.01, 0.001));  // value i at -10 ms + i ms
    model_.SetTrace(2, MakePlotTrace({5.0, 6.0}, 0.0, 0.001));
    model_.SetCursor(0, 0.0);
    model_.SetCursor(1, 0.0204);  // nearest sample: 20 ms
    TCursorReadout r = model_.Readout();
    EXPECT_EQ(r.t1, 0.0);
    EXPECT_NEAR(r.dt, 0.0204, 1e-15);
    ASSERT_TRUE(r.frequency);
    EXPECT_NEAR(*r.frequency, 1 / 0.0204, 1e-9);
    ASSERT_EQ(r.values1.size(), 4u);
    EXPECT_EQ(r.values1[0], 10.0);
    EXPECT_EQ(r.values2[0], 30.0);
    EXPECT_EQ(r.values1[2], 5.0);
    EXPECT_FALSE(r.values2[2]) << "past the channel's last sample";
    EXPECT_FALSE(r.values1[1]) << "no trace";
    model_.SetTimeUnit({"ms", 0.001});
    TPlotTrace named = *model_.Trace(0);
    named.caption = "Position";
    named.unit = "mm";
    model_.SetTrace(0, named);
    EXPECT_EQ(model_.ReadoutText(), (std::vector<std::string>{
                                        "t1: 0 ms  t2: 20.4 ms  \u0394t: 20.4 ms  1/\u0394t: 49.0196 Hz",
                                        "Position: 10 | 30 mm", ": 5 | -"}));
    // An x that is no time (a curve over master increments): its own name, no frequency.
    model_.SetTimeUnit({"Inc", 0.001, "x", false});
    EXPECT_EQ(model_.ReadoutText()[0], "x1: 0 Inc  x2: 20.4 Inc  \u0394x: 20.4 Inc");
    model_.SetCursor(1, 0.0);
    EXPECT_FALSE(model_.Readout().frequency) << "no frequency when the cursors meet";
    // One millisecond before the first sample yields no value rather than the first sample's
    // value.
    model_.SetCursor(0, -0.011);
    EXPECT_FALSE(model_.Readout().values1[0]) << "before the first sample";
}

// At 1 s per division, cursor 0 sits at x 100 and cursor 1 at x 105. x 104 goes to the nearer
// cursor 1, and x 120 is outside both grips (−1). A reset places the cursors at a quarter and
// three quarters of the 0..10 s view.
TEST_F(PlotModelTest, CursorsAreTakenWithinTheGrip) {
    model_.SetTimeDivWidth(1.0);
    model_.SetCursor(0, 2.0);  // x 100
    model_.SetCursor(1, 2.1);  // x 105
    EXPECT_EQ(model_.CursorAt(98), 0);
    EXPECT_EQ(model_.CursorAt(104), 1);
    EXPECT_EQ(model_.CursorAt(120), -1);
    model_.ResetCursors();
    EXPECT_EQ(model_.Cursor(0), 2.5);
    EXPECT_EQ(model_.Cursor(1), 7.5);
}

// The corners may be given in any order. x 100..200 becomes time 2..4 s, which is 0.2 s per
// division. y 0..200, the upper half, maps to values 0..4 of channel 0 (0.5 per division around 2)
// and to 100..140 of channel 1 (5 per division around 120). A rectangle only 2 px wide counts as a
// click: no zoom and no undo entry.
TEST_F(PlotModelTest, ZoomToARectangleUndoneStepByStep) {
    model_.SetTimeDivWidth(1.0);
    model_.Axis(0) = {true, 0, 1.0, 0.0, ""};
    model_.Axis(1) = {true, 0, 10.0, 100.0, ""};
    const TPlotView before = model_.View();
    EXPECT_FALSE(model_.ZoomToRect(100, 100, 102, 300)) << "a click";
    EXPECT_FALSE(model_.CanUndoZoom());
    // Divisions 2..4 of time, the upper half of the height (values 0..4 of channel 0).
    ASSERT_TRUE(model_.ZoomToRect(200, 200, 100, 0));
    EXPECT_DOUBLE_EQ(model_.View().timeLeft, 2.0);
    EXPECT_DOUBLE_EQ(model_.View().timeDivWidth, 0.2);
    EXPECT_DOUBLE_EQ(model_.View().channels[0].divWidth, 0.5);
    EXPECT_DOUBLE_EQ(model_.View().channels[0].offset, 2.0);
    EXPECT_DOUBLE_EQ(model_.View().channels[1].divWidth, 5.0);
    EXPECT_DOUBLE_EQ(model_.View().channels[1].offset, 120.0);
    const TPlotView once = model_.View();
    ASSERT_TRUE(model_.ZoomToRect(0, 0, 250, 200));
    // Undo restores only the zoom quantities (time and division widths, offsets), so a visibility
    // change made between zooms survives it.
    model_.Axis(1).visible = false;  // not a zoom: undo leaves it
    model_.UndoZoom();
    EXPECT_EQ(model_.View().timeDivWidth, once.timeDivWidth);
    EXPECT_EQ(model_.View().channels[0], once.channels[0]);
    EXPECT_FALSE(model_.View().channels[1].visible);
    model_.UndoZoom();
    EXPECT_EQ(model_.View().timeLeft, before.timeLeft);
    EXPECT_EQ(model_.View().channels[1].offset, before.channels[1].offset);
    EXPECT_FALSE(model_.CanUndoZoom());
    model_.UndoZoom();  // nothing left: no change
    EXPECT_EQ(model_.View().timeLeft, before.timeLeft);
}

// Each wheel step scales the division width by 0.8, so two steps turn 1.0 into 0.64 and one step
// back turns 0.64 into 0.8. Channel 0's width goes 2.0 → 2.5. The time and value under the pointer
// stay where they were.
TEST_F(PlotModelTest, WheelZoomKeepsThePointUnderThePointerAndUndoesAsOneStep) {
    model_.SetTimeDivWidth(1.0);
    model_.Axis(0) = {true, 0, 2.0, 10.0, ""};
    const double t = model_.TimeOfX(123);
    const double v = model_.ValueOfY(0, 77);
    model_.ZoomAt(123, 77, 2, true, false);
    EXPECT_NEAR(model_.View().timeDivWidth, 0.64, 1e-12);
    EXPECT_NEAR(model_.TimeOfX(123), t, 1e-12);
    EXPECT_EQ(model_.View().channels[0].divWidth, 2.0) << "time only";
    model_.ZoomAt(123, 77, -1, true, true);
    EXPECT_NEAR(model_.View().timeDivWidth, 0.8, 1e-12);
    EXPECT_NEAR(model_.View().channels[0].divWidth, 2.5, 1e-12);
    EXPECT_NEAR(model_.ValueOfY(0, 77), v, 1e-12);
    model_.UndoZoom();
    EXPECT_EQ(model_.View().timeDivWidth, 1.0);
    EXPECT_EQ(model_.View().channels[0].divWidth, 2.0);
    EXPECT_FALSE(model_.CanUndoZoom()) << "successive wheel steps are one entry";
}

// Time runs from −1 ms to 2 ms, which needs 0.3 ms per division, rounded up to 0.5 ms starting at
// −1 ms. Channel 0's range −3..5 is centred on 1 with 2 per division, putting both extremes
// strictly inside the grid. A constant 7 gives 1 per division around 7. A bit channel and an empty
// trace both fit 0..1, which is 0.2 per division around 0.5. The fit also leaves an undo entry.
TEST_F(PlotModelTest, FitShowsEveryRecordingAndEachChannelsMinimumAndMaximum) {
    model_.SetTrace(0, MakePlotTrace({-3.0, 0.0, 5.0, 1.0}, -0.001, 0.001));  // -1 ms .. 2 ms
    TPlotTrace bits = MakePlotTrace({0.0, 0.0}, -0.001, 0.001);
    bits.minimum = 0.0;  // a bit channel fits 0 .. 1 whatever its values
    bits.maximum = 1.0;
    model_.SetTrace(1, bits);
    model_.SetTrace(2, MakePlotTrace({7.0, 7.0, 7.0}, -0.001, 0.001));
    model_.SetTrace(3, MakePlotTrace({}, 0.0, 0.001));  // no values: 0 .. 1
    model_.Fit();
    EXPECT_DOUBLE_EQ(model_.View().timeLeft, -0.001);
    EXPECT_DOUBLE_EQ(model_.View().timeDivWidth, 0.0005);
    struct Case {
        int channel;
        double divWidth;
        double offset;
    } cases[] = {{0, 2.0, 1.0}, {1, 0.2, 0.5}, {2, 1.0, 7.0}, {3, 0.2, 0.5}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(model_.View().channels[static_cast<size_t>(c.channel)].divWidth, c.divWidth) << c.channel;
        EXPECT_DOUBLE_EQ(model_.View().channels[static_cast<size_t>(c.channel)].offset, c.offset) << c.channel;
    }
    // Both extremes of channel 0 inside the grid.
    EXPECT_GT(model_.YOfValue(0, 5.0), 0.0);
    EXPECT_LT(model_.YOfValue(0, -3.0), 400.0);
    EXPECT_TRUE(model_.CanUndoZoom());
}

// Values are raw × scale + offset. 0xFFFF read as SInt16 is −1, so −1 × 0.5 + 1 = 0.5, 4 → 3 and 0
// → 1. As Bool16 with mask 4, a sample is 1 when that bit is set (0xFFFF and 4) and 0 otherwise,
// and the range is 0..1 whatever the values are.
TEST_F(PlotModelTest, TracesFromRecordedChannelDataAndChannelColours) {
    TChanData data;
    data.VarType = kVarSInt16;
    data.Scale = 0.5;
    data.Offset = 1.0;
    data.FirstSampleTime = -0.01;
    data.SampleTime = 0.002;
    data.Caption = "6090: 6007";
    data.SetUnit("mm");
    data.SetValueCount(3);
    data.SetRaw(0, 0xFFFF);  // -1
    data.SetRaw(1, 4);
    data.SetRaw(2, 0);
    const TPlotTrace trace = PlotTraceOf(data);
    EXPECT_EQ(trace.values, (std::vector<double>{0.5, 3.0, 1.0}));
    EXPECT_EQ(trace.minimum, 0.5);
    EXPECT_EQ(trace.maximum, 3.0);
    EXPECT_EQ(trace.firstTime, -0.01);
    EXPECT_EQ(trace.sampleTime, 0.002);
    EXPECT_EQ(trace.caption, "6090: 6007");
    EXPECT_EQ(trace.unit, "mm");
    data.VarType = kVarBool16;
    data.BitMask = 4;
    const TPlotTrace bits = PlotTraceOf(data);
    EXPECT_EQ(bits.values, (std::vector<double>{1.0, 1.0, 0.0}));
    EXPECT_EQ(bits.minimum, 0.0);
    EXPECT_EQ(bits.maximum, 1.0);

    EXPECT_EQ(model_.ColorOf(1), TPlotModel::StandardColor(1)) << "colour 0 draws in the standard colour";
    EXPECT_NE(TPlotModel::StandardColor(0), TPlotModel::StandardColor(1));
    model_.Axis(1).color = 0x00FF00;
    EXPECT_EQ(model_.ColorOf(1), 0x00FF00);
}

// The left edge snaps down to a multiple of the step, and the step grows until ten divisions reach
// the last sample. For −0.0123..0.0076 the step 0.002 would start at −0.014 and end at 0.006,
// which is too early, so 0.005 from −0.015 is chosen.
TEST(PlotModelSteps, FitPutsTheGridOnRoundTimes) {
    // first sample, last sample -> time per division, left edge
    struct Case {
        double first, last, div, left;
    } cases[] = {{-0.2, 0.7995, 0.1, -0.2},
                 {-0.03, 0.97, 0.2, -0.2},  // 0.1 from -0.1 would end at 0.9
                 {0.0, 0.99, 0.1, 0.0},
                 {-0.0123, 0.0076, 0.005, -0.015},
                 {0.25, 2.0, 0.2, 0.2},
                 {-0.095, 0.9, 0.1, -0.1}};
    for (const Case& c : cases) {
        TPlotModel model;
        // Two samples: the first at `first` and the second exactly at `last`.
        model.SetTrace(0, MakePlotTrace({0.0, 1.0}, c.first, c.last - c.first));
        model.Fit();
        EXPECT_DOUBLE_EQ(model.View().timeDivWidth, c.div) << c.first << " .. " << c.last;
        EXPECT_NEAR(model.View().timeLeft, c.left, 1e-12) << c.first << " .. " << c.last;
        EXPECT_LE(model.View().timeLeft, c.first);
        EXPECT_GE(model.View().timeLeft + 10 * model.View().timeDivWidth, c.last);
    }
}

TEST(PlotModelSteps, NiceStepsFollowOneTwoFive) {
    struct Case {
        double value;
        double step;
    } cases[] = {{1.0, 1.0}, {1.01, 2.0}, {0.13, 0.2}, {3.0, 5.0}, {6.0, 10.0}, {0.0042, 0.005}, {2e6, 2e6}};
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(NiceStepAtLeast(c.value), c.step) << c.value;
}

// Trigger A watches 6090/6009, which is recorded on channel 1. Its level 1.5 at 0.5 per division
// is three divisions up, giving y 50. The trigger point, time 0, lies at x 100. Trigger B's
// variable is on no channel, so it has no mark. Moving the left edge past time 0 hides the trigger
// point, and with no trigger condition there are no level marks.
TEST_F(PlotModelTest, TriggerPointAndLevelsBesideTheRecordingChannel) {
    TGeneralSettings settings;
    for (int i = 0; i < 2; ++i) settings.AddChannel();
    settings.Channel(0).ChannelOn = true;
    settings.Channel(0).DirName = "6090";
    settings.Channel(0).VarName = "6007";
    settings.Channel(1).ChannelOn = true;
    settings.Channel(1).DirName = "6090";
    settings.Channel(1).VarName = "6009";
    TTriggerSettings& a = settings.AddTrigger();
    a.TriggerOn = true;
    a.DirName = "6090";
    a.VarName = "6009";
    a.VarType = kVarSInt32;
    a.Level = 1.5;
    TTriggerSettings& b = settings.AddTrigger();
    b.TriggerOn = true;
    b.VarName = "elsewhere";
    b.VarType = kVarSInt16;
    settings.TrigCond = TTrigCond::TrigAOrB;
    model_.SetTimeDivWidth(0.001);
    model_.SetTimeLeft(-0.002);
    model_.Axis(1) = {true, 0, 0.5, 0.0, ""};
    model_.SetTrigger(settings);
    ASSERT_TRUE(model_.TriggerX());
    EXPECT_DOUBLE_EQ(*model_.TriggerX(), 100.0);
    const std::vector<TPlotLevelMark> marks = model_.LevelMarks();
    ASSERT_EQ(marks.size(), 1u) << "trigger B's variable is not recorded";
    EXPECT_EQ(marks[0].channel, 1);
    EXPECT_DOUBLE_EQ(marks[0].y, 200.0 - 150.0);
    model_.SetTimeLeft(0.001);
    EXPECT_FALSE(model_.TriggerX()) << "off the grid";
    settings.TrigCond = TTrigCond::None;
    model_.SetTrigger(settings);
    EXPECT_TRUE(model_.LevelMarks().empty());
}

// Columns are time plus each channel that has a trace, here channels 1 and 3, headed
// "caption(unit)" or just the caption when there is no unit. The row count follows the longest
// trace. Cells past a shorter trace, and rows past the end, are empty strings.
TEST_F(PlotModelTest, ListTabRowsOfTimeAndValues) {
    TPlotTrace position = MakePlotTrace({1.5, -2.0, 3.25}, -0.001, 0.0005);
    position.caption = "6090: 6007";
    position.unit = "mm";
    TPlotTrace state = MakePlotTrace({1.0, 0.0}, -0.001, 0.0005);
    state.caption = "Status";
    model_.SetTrace(1, position);
    model_.SetTrace(3, state);
    TPlotListModel list(model_);
    list.Refresh();
    ASSERT_EQ(list.RowCount(), 3);
    ASSERT_EQ(list.ColumnCount(), 3);
    EXPECT_EQ(list.Header(0), "Time(s)");
    EXPECT_EQ(list.Header(1), "6090: 6007(mm)");
    EXPECT_EQ(list.Header(2), "Status");
    EXPECT_EQ(list.ChannelOfColumn(2), 3);
    const char* expected[3][3] = {{"-0.001", "1.5", "1"}, {"-0.0005", "-2", "0"}, {"0", "3.25", ""}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(list.Cell(r, c), expected[r][c]) << r << "," << c;
    EXPECT_EQ(list.Cell(3, 0), "");
}

}  // namespace
}  // namespace tarvik::scope
