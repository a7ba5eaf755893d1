// TPlotModel: what the oscilloscope's graph shows, computed without a window system. One grid of
// divisions is shared by every channel; the time axis and each channel have their own value per
// division and offset (one transform per trace). The model turns recorded samples into the
// points a painter joins (at most two per pixel column and channel, keeping one-sample spikes),
// the tick labels, the trigger marks and the two time cursors with their readout, and it keeps
// the zoom: a dragged rectangle, the wheel at the pointer, "Fit" and an undo stack.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "scope/display_settings.h"
#include "scope/general_settings.h"

namespace tarvik::scope {

inline constexpr int kPlotDivisionsX = 10;
inline constexpr int kPlotDivisionsY = 8;

// One channel's recorded values (scaled), sampled every `sampleTime` from `firstTime`.
struct TPlotTrace {
    std::vector<double> values;
    double firstTime = 0.0;
    double sampleTime = 1.0;
    // The range "Fit" shows: the channel's minimum and maximum (0 and 1 without values).
    double minimum = 0.0;
    double maximum = 1.0;
    std::string caption;
    std::string unit;
};
// A trace over values, its minimum and maximum taken from them (0 and 1 when there are none).
TPlotTrace MakePlotTrace(std::vector<double> values, double first_time, double sample_time);
class TChanData;
// A recorded channel's scaled values, its times, caption and unit, and the minimum and maximum
// the channel data gives (0 and 1 for the bit types).
TPlotTrace PlotTraceOf(const TChanData& data);

// How one channel is drawn: "DisplayInfoArr" entry of the display settings.
struct TPlotChannelAxis {
    bool visible = false;
    int32_t color = 0;       // a colour value 0x00BBGGRR; 0 draws in the channel's standard colour
    double divWidth = 1.0;   // value per division
    double offset = 0.0;     // the value on the grid's middle line
    std::string unit;
    bool operator==(const TPlotChannelAxis&) const = default;
};

// What a zoom changes, and what "Undo Zoom" brings back.
struct TPlotView {
    double timeDivWidth = 1.0;  // seconds per division
    double timeLeft = 0.0;      // seconds at the grid's left edge
    std::vector<TPlotChannelAxis> channels;
    bool operator==(const TPlotView&) const = default;
};

struct TPlotPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const TPlotPoint&) const = default;
};

// A grid line's position in pixels and its label.
struct TPlotTick {
    double position = 0.0;
    std::string text;
};

// A trigger level drawn beside the channel that records the trigger's variable.
struct TPlotLevelMark {
    int trigger = 0;  // 0 trigger A, 1 trigger B
    int channel = 0;
    double level = 0.0;
    double y = 0.0;   // pixels
};

struct TCursorReadout {
    double t1 = 0.0;
    double t2 = 0.0;
    double dt = 0.0;                    // t2 - t1
    std::optional<double> frequency;    // 1 / |dt|; none when dt is 0
    // Per channel, the sample nearest to each cursor; none without a trace or outside it.
    std::vector<std::optional<double>> values1;
    std::vector<std::optional<double>> values2;
};

// A display unit of the "Time" family: seconds = shown value x scale. A graph over another x
// (a curve over master increments) names its axis instead of "t" and has no frequency readout.
struct TPlotTimeUnit {
    std::string name = "s";
    double scale = 1.0;
    std::string axis = "t";
    bool isTime = true;
};

class TPlotModel {
public:
    // Pixels within which a press takes hold of a cursor.
    static constexpr double kCursorGrip = 4.0;
    // A dragged rectangle narrower or lower than this is a click, not a zoom.
    static constexpr double kMinZoomDrag = 3.0;
    // The factor one wheel step zooms in by.
    static constexpr double kWheelFactor = 0.8;

    explicit TPlotModel(int channel_count = TDisplaySettings::kChannelAxes);

    int ChannelCount() const noexcept { return static_cast<int>(view_.channels.size()); }

    // The grid area in pixels; every pixel quantity below is relative to its top-left corner.
    void SetSize(double width, double height);
    double Width() const noexcept { return width_; }
    double Height() const noexcept { return height_; }

    // Traces: none for a channel that is off or has no data.
    void SetTrace(int channel, std::optional<TPlotTrace> trace);
    const TPlotTrace* Trace(int channel) const;
    void ClearTraces();

    // The view from display settings: the time axis's division width and offset (the time at the
    // left edge), the first channel axes. Clears the undo stack.
    void LoadDisplay(const TDisplaySettings& display);
    // Back into display settings: the division widths, the channel offsets, visibility, colours
    // and units. The time axis's "Offset" is left alone: it holds the recording's time offset.
    void StoreDisplay(TDisplaySettings& display) const;
    const TPlotView& View() const noexcept { return view_; }
    // The colour a channel is drawn in (0x00BBGGRR): its own, or its standard colour when that is 0.
    int32_t ColorOf(int channel) const;
    static int32_t StandardColor(int channel);
    // A channel's axis as the channel table edits it (no undo entry).
    TPlotChannelAxis& Axis(int channel);
    void SetTimeDivWidth(double seconds);
    void SetTimeLeft(double seconds) { view_.timeLeft = seconds; }
    // A scale of 0 or one that is not finite is taken as 1 (seconds), so readers can divide by it.
    void SetTimeUnit(TPlotTimeUnit unit);
    const TPlotTimeUnit& TimeUnit() const noexcept { return time_unit_; }

    // The transforms: seconds and a channel's values to pixels, and back.
    double XOfTime(double t) const;
    double TimeOfX(double x) const;
    double YOfValue(int channel, double value) const;
    double ValueOfY(int channel, double y) const;

    // The points joined to draw a channel across the grid: its samples where they are at least
    // half a pixel apart, else the minimum and maximum of each pixel column in the order they
    // were sampled; one sample beyond each edge keeps the line running out of the grid. Empty
    // for a channel without a trace.
    std::vector<TPlotPoint> Polyline(int channel) const;

    // The labels of the vertical grid lines (times in the time unit) and of a channel's
    // horizontal grid lines (values), left to right and top to bottom.
    std::vector<TPlotTick> TimeTicks() const;
    std::vector<TPlotTick> ValueTicks(int channel) const;

    // The trigger: the trigger point's time (none without a trigger condition) and the levels of
    // the triggers that are on, each beside the channel that records its variable.
    void SetTrigger(const TGeneralSettings& settings);
    std::optional<double> TriggerX() const;
    std::vector<TPlotLevelMark> LevelMarks() const;

    // Two time cursors, in seconds.
    void SetCursor(int index, double t);
    double Cursor(int index) const { return cursors_.at(static_cast<size_t>(index)); }
    // The cursor within kCursorGrip pixels of x (the nearer one), or -1.
    int CursorAt(double x) const;
    // Both cursors at a quarter and three quarters of the grid.
    void ResetCursors();
    TCursorReadout Readout() const;
    // The readout as text: "t1: <t1>  t2: <t2>  Δt: <dt>  1/Δt: <f> Hz" in the time unit ("-"
    // for no frequency; "x1: … Δx: <dx>" without it for an x that is no time), then one line per channel with a trace: "<caption>: <v1> | <v2>" and
    // " <unit>" when it has one, "-" for a cursor outside the trace.
    std::vector<std::string> ReadoutText() const;

    // Zooms to a rectangle dragged between two pixel positions; false (nothing changed) when it
    // is too small in either direction.
    bool ZoomToRect(double x0, double y0, double x1, double y1);
    // Zooms by kWheelFactor per step (negative steps zoom out) keeping the point under the pointer
    // where it is; the time axis, the value axes or both. Successive wheel steps share one undo
    // entry.
    void ZoomAt(double x, double y, double steps, bool time, bool values);
    // Every recording across the grid on a 1-2-5 time per division, the left edge on a whole
    // division; each channel's minimum and maximum inside its height, on a 1-2-5 value per
    // division, centred.
    void Fit();
    bool CanUndoZoom() const noexcept { return !undo_.empty(); }
    void UndoZoom();

    // Numbers as the graph shows them: the general format to six significant digits.
    static std::string FormatNumber(double value);
    // Seconds in the time unit, followed by the unit's name.
    std::string FormatTime(double seconds) const;

private:
    void PushUndo(bool wheel);

    TPlotView view_;
    std::vector<std::optional<TPlotTrace>> traces_;
    std::vector<TPlotView> undo_;
    bool wheel_entry_open_ = false;
    double width_ = 500.0;
    double height_ = 400.0;
    TPlotTimeUnit time_unit_;
    std::optional<double> trigger_time_;
    struct Level {
        int trigger;
        int channel;
        double level;
    };
    std::vector<Level> levels_;
    std::vector<double> cursors_{0.0, 0.0};
};

// The smallest value of the 1, 2, 5 x 10^n sequence not below `value` (value > 0).
double NiceStepAtLeast(double value);

}  // namespace tarvik::scope
