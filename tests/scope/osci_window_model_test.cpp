// The oscilloscope window's rules without a window: buttons from run states, what a recording
// does to the axes, the time unit and file-name extensions.
#include "scope/osci_window_model.h"

#include <gtest/gtest.h>

#include "scope/chan_data.h"

namespace tarvik::scope {
namespace {

// Each case pairs a run state with the expected buttons. In "running", start and settings are
// disabled while stop, abort, export and save are enabled. An explanatory message such as the
// missing variable disables start even when connected and idle, and it is copied into the buttons
// unchanged.
TEST(OsciWindowModel, ButtonsFollowTheRunState) {
    struct Case {
        const char* what;
        TOsciRunInfo info;
        bool undo;
        TOsciButtons expected;  // start stop abort settings export load save undo
    } cases[] = {
        {"no oscilloscope", {}, false, {}},
        {"offline", {true, false, kRunIdle, false, ""}, false, {false, false, false, true, false, true, true, false, ""}},
        {"offline with data", {true, false, kRunIdle, true, ""}, true, {false, false, false, true, true, true, true, true, ""}},
        {"connected, idle", {true, true, kRunIdle, false, ""}, false, {true, false, false, true, false, true, true, false, ""}},
        {"running", {true, true, kRunRunning, true, ""}, false, {false, true, true, false, true, false, true, false, ""}},
        {"stopping", {true, true, kRunStopping, false, ""}, false, {false, false, true, false, false, false, true, false, ""}},
        {"aborting", {true, true, kRunAborting, false, ""}, false, {false, false, true, false, false, false, true, false, ""}},
        {"connected, idle, a channel without its variable",
         {true, true, kRunIdle, false, "Channel 2 has no variable: choose one in Settings..."},
         false,
         {false, false, false, true, false, true, true, false, "Channel 2 has no variable: choose one in Settings..."}},
    };
    // The case name is streamed into the failure message so a broken row can be identified.
    for (const Case& c : cases) EXPECT_EQ(OsciButtons(c.info, c.undo), c.expected) << c.what;
    EXPECT_EQ(RunInfoOf(nullptr).present, false);
}

// Produces 100 raw samples 0, 50, …, 4950 taken 1 ms apart, which span 99 ms of data to fit.
TChanData Recorded(const char* caption, uint8_t on, const char* unit) {
    TChanData data;
    data.ChannelOn = on;
    data.Caption = caption;
    data.SetUnit(unit);
    data.SampleTime = 0.001;
    data.SetValueCount(100);
    for (int i = 0; i < 100; ++i) data.SetRaw(i, i * 50);
    return data;
}

// Position is switched on and velocity off, so one fit sees one channel with a trace and one
// without. The display settings start out untouched.
class TakeChannelsTest : public ::testing::Test {
protected:
    std::vector<const TChanData*> Channels() const { return {&position_, &velocity_}; }
    TChanData position_ = Recorded("Actual Position", 1, "mm");
    TChanData velocity_ = Recorded("Actual Velocity", 0, "mm/s");
    TPlotModel model_{2};
    TDisplaySettings display_;
};

// Captions come back for every channel, including the one switched off. Only channels that are on
// get a trace and become visible. The fit is written back into the display settings, which then
// count as set up.
TEST_F(TakeChannelsTest, ARecordingOnUntouchedAxesShowsTheChannelsThatAreOnFitted) {
    EXPECT_TRUE(UntouchedDisplay(display_));
    EXPECT_EQ(TakeChannels(model_, Channels(), true, display_), (std::vector<std::string>{"Actual Position", "Actual Velocity"}));
    ASSERT_NE(model_.Trace(0), nullptr);
    EXPECT_EQ(model_.Trace(1), nullptr);  // off
    EXPECT_TRUE(model_.View().channels[0].visible);
    EXPECT_FALSE(model_.View().channels[1].visible);
    EXPECT_EQ(model_.View().channels[0].unit, "mm");
    EXPECT_NE(model_.View().timeDivWidth, 1.0) << "fitted";
    // The fitted axes are kept: the next recording is not fitted again.
    EXPECT_FALSE(UntouchedDisplay(display_));
    EXPECT_EQ(display_.AxisXInfo.DivWidth, model_.View().timeDivWidth);
}

// Axes the user has already changed are taken as they are, with no fit and no visibility changes.
TEST_F(TakeChannelsTest, AxesSomebodySetUpStayAsTheyAre) {
    model_.Axis(1).visible = true;  // the user shows a channel of their own choice
    model_.Axis(0).unit = "inch";
    display_.AxisXInfo.DivWidth = 0.5;
    model_.SetTimeDivWidth(0.5);
    TakeChannels(model_, Channels(), true, display_);
    EXPECT_FALSE(model_.View().channels[0].visible);
    EXPECT_EQ(model_.View().channels[0].unit, "inch");
    EXPECT_EQ(model_.View().timeDivWidth, 0.5);

    // A zoom of the user's is not undone by a fit either, even on untouched settings.
    TPlotModel zoomed(2);
    TDisplaySettings untouched;
    zoomed.ZoomAt(100, 100, 1, true, true);
    ASSERT_TRUE(zoomed.CanUndoZoom());
    const double div = zoomed.View().timeDivWidth;
    TakeChannels(zoomed, Channels(), true, untouched);
    EXPECT_EQ(zoomed.View().timeDivWidth, div);
}

// Without data the captions are still returned, but no trace is set and the display stays
// untouched, so the next recording is still fitted.
TEST_F(TakeChannelsTest, WithoutDataNothingIsDrawnOrChanged) {
    EXPECT_EQ(TakeChannels(model_, Channels(), false, display_).size(), 2u);
    EXPECT_EQ(model_.Trace(0), nullptr);
    EXPECT_FALSE(model_.View().channels[0].visible);
    EXPECT_TRUE(UntouchedDisplay(display_));
}

// A unit name that is not in the list falls back to "s". An empty list gives scale 1, and a null
// source gives no units.
TEST(OsciWindowModel, TheTimeUnitIsTheDisplaysOrSeconds) {
    const std::vector<TPlotTimeUnit> units{{"s", 1.0}, {"ms", 0.001}, {"us", 1e-6}};
    EXPECT_EQ(ChooseTimeUnit(units, "ms").name, "ms");
    EXPECT_EQ(ChooseTimeUnit(units, "ms").scale, 0.001);
    EXPECT_EQ(ChooseTimeUnit(units, "min").name, "s");
    EXPECT_EQ(ChooseTimeUnit({}, "ms").scale, 1.0);
    EXPECT_TRUE(TimeUnitsOf(nullptr).empty());
}

// The extension is added only when the path already ends with it, compared case-insensitively. An
// earlier ".tko" or a different extension does not count, and a bare "tko" without its dot still
// gets ".tko" appended.
TEST(OsciWindowModel, AChosenFileNameGetsItsExtensionOnce) {
    struct Case {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"/tmp/run", ".tko", "/tmp/run.tko"},       {"/tmp/run.tko", ".tko", "/tmp/run.tko"},
        {"/tmp/RUN.TKO", ".tko", "/tmp/RUN.TKO"},   {"/tmp/run.tko.bak", ".tko", "/tmp/run.tko.bak.tko"},
        {"/tmp/run.csv", ".tko", "/tmp/run.csv.tko"}, {"a.Csv", ".csv", "a.Csv"},
        {"tko", ".tko", "tko.tko"},
    };
    for (const Case& c : cases) EXPECT_EQ(WithExtension(c.path, c.extension), c.expected) << c.path;
}

}  // namespace
}  // namespace tarvik::scope
