// The oscilloscope graph's model: transforms, min/max decimation, ticks, trigger marks, cursors
// and zoom.
#include "scope/plot_model.h"

#include <algorithm>
#include <cmath>

#include "platform/text_format.h"
#include "script/objects/number_text.h"
#include "scope/chan_data.h"
#include "scope/osci_types.h"

namespace tarvik::scope {
namespace {

// The number of earlier views UndoZoom can return to; pushing past it drops the oldest.
constexpr size_t kUndoDepth = 64;
// Pixel coordinates are kept within this band so that a painter never sees an overflow.
constexpr double kPixelLimit = 1e6;

// Division widths that are zero, negative, NaN or infinite fall back to 1, so the transforms never
// divide by zero or flip direction.
double Usable(double div_width) { return std::isfinite(div_width) && div_width > 0 ? div_width : 1.0; }

double ClampPixel(double p) { return std::clamp(p, -kPixelLimit, kPixelLimit); }

// The same variable: group and name, or the UPID when neither names one.
bool SameVariable(const TVariableSettings& a, const TVariableSettings& b) {
    // If either side names a variable, group and name must both match, ignoring case; only when
    // both names are empty does the UPID decide, and a negative UPID never matches, so two unset
    // variables are not the same.
    if (!a.VarName.empty() || !b.VarName.empty())
        return EqualsIgnoreCase(a.DirName, b.DirName) && EqualsIgnoreCase(a.VarName, b.VarName);
    return a.VarUPID >= 0 && a.VarUPID == b.VarUPID;
}

}  // namespace

// The extremes are taken over all values before the vector is moved in; an empty vector leaves
// minimum and maximum at the struct's defaults.
TPlotTrace MakePlotTrace(std::vector<double> values, double first_time, double sample_time) {
    TPlotTrace trace;
    trace.firstTime = first_time;
    trace.sampleTime = sample_time;
    if (!values.empty()) {
        const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
        trace.minimum = *lo;
        trace.maximum = *hi;
    }
    trace.values = std::move(values);
    return trace;
}

// Unlike MakePlotTrace, the extremes come from the channel's GetMaxMin rather than a scan of the
// scaled values, and caption and unit are filled in too.
TPlotTrace PlotTraceOf(const TChanData& data) {
    TPlotTrace trace;
    trace.values = data.ScaledValues();
    trace.firstTime = data.FirstSampleTime;
    trace.sampleTime = data.SampleTime;
    data.GetMaxMin(trace.maximum, trace.minimum);
    trace.caption = data.Caption;
    trace.unit = data.Unit();
    return trace;
}

// The smallest 1, 2 or 5 times a power of ten not below value: for 0.37 the base is 0.1 and the
// loop tries 0.1 and 0.2, then returns 0.5; for 2 it returns 2. The 1e-12 slack keeps a value
// rounded a hair above a step from jumping to the next. Non-positive, NaN or infinite input
// answers 1.
double NiceStepAtLeast(double value) {
    if (!(value > 0) || !std::isfinite(value)) return 1.0;
    const double base = std::pow(10.0, std::floor(std::log10(value)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * base >= value * (1 - 1e-12)) return m * base;
    return 10.0 * base;
}

// A negative count gives no channels; traces_ has the same size, so every valid channel index
// works in both.
TPlotModel::TPlotModel(int channel_count) {
    view_.channels.resize(static_cast<size_t>(std::max(channel_count, 0)));
    traces_.resize(view_.channels.size());
}

void TPlotModel::SetSize(double width, double height) {
    // At least one pixel each way, since the transforms divide by the width and the height.
    width_ = std::max(width, 1.0);
    height_ = std::max(height, 1.0);
}

void TPlotModel::SetTrace(int channel, std::optional<TPlotTrace> trace) {
    // at() throws std::out_of_range for a channel outside the model, whereas Trace answers null.
    traces_.at(static_cast<size_t>(channel)) = std::move(trace);
}

const TPlotTrace* TPlotModel::Trace(int channel) const {
    if (channel < 0 || channel >= ChannelCount()) return nullptr;
    const auto& trace = traces_[static_cast<size_t>(channel)];
    return trace ? &*trace : nullptr;
}

void TPlotModel::ClearTraces() {
    for (auto& trace : traces_) trace.reset();
}

void TPlotModel::LoadDisplay(const TDisplaySettings& display) {
    // Unusable stored widths and non-finite offsets are replaced, only as many channels as both
    // sides hold are loaded, and the undo history is dropped because it describes the previous
    // view.
    view_.timeDivWidth = Usable(display.AxisXInfo.DivWidth);
    view_.timeLeft = std::isfinite(display.AxisXInfo.Offset) ? display.AxisXInfo.Offset : 0.0;
    for (size_t i = 0; i < view_.channels.size() && i < display.Axes.size(); ++i) {
        const TAxisDisplayInfo& axis = display.Axes[i];
        view_.channels[i] = {axis.Visible, axis.Color, Usable(axis.DivWidth),
                             std::isfinite(axis.Offset) ? axis.Offset : 0.0, axis.DispUnit};
    }
    undo_.clear();
    wheel_entry_open_ = false;
}

void TPlotModel::StoreDisplay(TDisplaySettings& display) const {
    display.AxisXInfo.DivWidth = view_.timeDivWidth;
    // Only the time width and the unit name are written for the time axis; timeLeft is not stored
    // into AxisXInfo.Offset here.
    display.AxisXInfo.DispUnit = time_unit_.name;
    for (size_t i = 0; i < view_.channels.size() && i < display.Axes.size(); ++i) {
        const TPlotChannelAxis& axis = view_.channels[i];
        TAxisDisplayInfo& info = display.Axes[i];
        info.Visible = axis.visible;
        info.Color = axis.color;
        info.DivWidth = axis.divWidth;
        info.Offset = axis.offset;
        info.DispUnit = axis.unit;
    }
}

int32_t TPlotModel::StandardColor(int channel) {
    // Blue, red, dark green, magenta, orange, teal, brown, grey, as 0x00BBGGRR.
    static constexpr int32_t kColors[] = {0xC05000, 0x2020D0, 0x009000, 0xA000A0,
                                          0x0080F0, 0x909000, 0x204080, 0x707070};
    // The palette repeats every eight channels: channel 9 gets the second entry, red.
    return kColors[static_cast<size_t>(channel) % std::size(kColors)];
}

int32_t TPlotModel::ColorOf(int channel) const {
    const int32_t own = view_.channels.at(static_cast<size_t>(channel)).color;
    // A stored 0 counts as no colour of its own and gives the palette colour.
    return own != 0 ? own : StandardColor(channel);
}

TPlotChannelAxis& TPlotModel::Axis(int channel) {
    // Handing out a writable axis closes any open wheel undo entry, so the next wheel zoom saves
    // the edited view.
    wheel_entry_open_ = false;
    return view_.channels.at(static_cast<size_t>(channel));
}

void TPlotModel::SetTimeDivWidth(double seconds) {
    wheel_entry_open_ = false;
    view_.timeDivWidth = Usable(seconds);
}

double TPlotModel::XOfTime(double t) const {
    // timeLeft lands at x = 0, and kPlotDivisionsX divisions of timeDivWidth seconds fill the
    // width; TimeOfX below is the exact inverse.
    return (t - view_.timeLeft) / Usable(view_.timeDivWidth) * width_ / kPlotDivisionsX;
}

double TPlotModel::TimeOfX(double x) const {
    return view_.timeLeft + x * kPlotDivisionsX / width_ * Usable(view_.timeDivWidth);
}

double TPlotModel::YOfValue(int channel, double value) const {
    const TPlotChannelAxis& axis = view_.channels.at(static_cast<size_t>(channel));
    // The axis offset sits at mid-height and larger values go up; kPlotDivisionsY divisions fill
    // the height, and ValueOfY is the inverse.
    return height_ / 2 - (value - axis.offset) / Usable(axis.divWidth) * height_ / kPlotDivisionsY;
}

double TPlotModel::ValueOfY(int channel, double y) const {
    const TPlotChannelAxis& axis = view_.channels.at(static_cast<size_t>(channel));
    return axis.offset + (height_ / 2 - y) * kPlotDivisionsY / height_ * Usable(axis.divWidth);
}

std::vector<TPlotPoint> TPlotModel::Polyline(int channel) const {
    std::vector<TPlotPoint> points;
    const TPlotTrace* trace = Trace(channel);
    // A missing or empty trace, or a sample time that is not a positive finite number, draws
    // nothing.
    if (!trace || trace->values.empty() || !(trace->sampleTime > 0) || !std::isfinite(trace->sampleTime)) return points;
    const auto& values = trace->values;
    const int64_t n = static_cast<int64_t>(values.size());
    auto point = [&](int64_t i) {
        const double v = values[static_cast<size_t>(i)];
        if (!std::isfinite(v)) return;
        points.push_back({ClampPixel(XOfTime(trace->firstTime + static_cast<double>(i) * trace->sampleTime)),
                          ClampPixel(YOfValue(channel, v))});
    };
    // The first sample at or after the pixel position x, as an index in 0..n.
    auto first_at = [&](double x) {
        // This is the index of the first sample whose time is at or after that of x; clamping to
        // 0..n makes a trace wholly off-screen give begin equal to end.
        const double f = std::ceil((TimeOfX(x) - trace->firstTime) / trace->sampleTime);
        return static_cast<int64_t>(std::clamp(f, 0.0, static_cast<double>(n)));
    };
    const int64_t columns = static_cast<int64_t>(std::ceil(width_));
    const int64_t begin = first_at(0);
    const int64_t end = first_at(static_cast<double>(columns));
    if (begin > 0) point(begin - 1);  // runs the line in from the left
    // The pixel distance between neighbouring samples. From half a pixel up, every visible sample
    // is drawn; closer than that, each pixel column adds at most its lowest and highest sample, so
    // the point count stays near twice the width however long the recording is.
    const double spacing = trace->sampleTime / Usable(view_.timeDivWidth) * width_ / kPlotDivisionsX;
    if (spacing >= 0.5) {
        for (int64_t i = begin; i < end; ++i) point(i);
    } else {
        int64_t lo = begin;
        for (int64_t c = 0; c < columns && lo < end; ++c) {
            const int64_t hi = std::min(first_at(static_cast<double>(c + 1)), end);
            // A column whose time range holds no sample adds nothing.
            if (hi <= lo) continue;
            int64_t i_min = lo;
            int64_t i_max = lo;
            for (int64_t i = lo + 1; i < hi; ++i) {
                const double v = values[static_cast<size_t>(i)];
                // Comparisons with NaN are false, so a NaN is picked only when it is the column's
                // first sample, and point then drops it.
                if (v < values[static_cast<size_t>(i_min)]) i_min = i;
                if (v > values[static_cast<size_t>(i_max)]) i_max = i;
            }
            // In the order they were sampled, so the line keeps the signal's direction.
            point(std::min(i_min, i_max));
            // A flat column gives a single point.
            if (i_min != i_max) point(std::max(i_min, i_max));
            lo = hi;
        }
    }
    if (end < n) point(end);  // and out to the right
    return points;
}

std::string TPlotModel::FormatNumber(double value) {
    return script::FormatGeneral(value, 6);
}

void TPlotModel::SetTimeUnit(TPlotTimeUnit unit) {
    // A zero or non-finite scale becomes 1, because FormatTime and TimeTicks divide by it.
    if (unit.scale == 0 || !std::isfinite(unit.scale)) unit.scale = 1.0;
    time_unit_ = std::move(unit);
}

std::string TPlotModel::FormatTime(double seconds) const {
    const double scale = time_unit_.scale;
    return FormatNumber(seconds / scale) + " " + time_unit_.name;
}

std::vector<TPlotTick> TPlotModel::TimeTicks() const {
    std::vector<TPlotTick> ticks;
    const double scale = time_unit_.scale;
    const double div = Usable(view_.timeDivWidth);
    // One tick on each vertical grid line, both edges included, placed at the pixel x of that
    // line.
    for (int k = 0; k <= kPlotDivisionsX; ++k) {
        double t = view_.timeLeft + k * div;
        if (std::abs(t) < div * 1e-9) t = 0.0;  // no "1.2e-17" where the grid crosses zero
        ticks.push_back({k * width_ / kPlotDivisionsX, FormatNumber(t / scale)});
    }
    return ticks;
}

std::vector<TPlotTick> TPlotModel::ValueTicks(int channel) const {
    std::vector<TPlotTick> ticks;
    const TPlotChannelAxis& axis = view_.channels.at(static_cast<size_t>(channel));
    const double div = Usable(axis.divWidth);
    for (int k = 0; k <= kPlotDivisionsY; ++k) {
        // Ticks run from the top: k = 0 is above the offset by kPlotDivisionsY / 2 divisions, and
        // each further k is one division lower.
        double v = axis.offset + (kPlotDivisionsY / 2 - k) * div;
        if (std::abs(v) < div * 1e-9) v = 0.0;
        ticks.push_back({k * height_ / kPlotDivisionsY, FormatNumber(v)});
    }
    return ticks;
}

void TPlotModel::SetTrigger(const TGeneralSettings& settings) {
    trigger_time_.reset();
    levels_.clear();
    // With condition None there is no trigger line and no level marks.
    if (settings.TrigCond == TTrigCond::None) return;
    trigger_time_ = 0.0;  // the recording's time axis puts the trigger at 0
    // Only the first two triggers are considered, and bit-type triggers get no level; a level goes
    // on the first channel that is on and samples the same variable, so a trigger whose variable
    // no channel records gets no mark.
    for (int t = 0; t < settings.TriggerCount() && t < 2; ++t) {
        const TTriggerSettings& trigger = settings.Trigger(t);
        if (!trigger.TriggerOn || IsBitType(trigger.VarType)) continue;
        for (int c = 0; c < settings.ChannelCount() && c < ChannelCount(); ++c) {
            const TChannelSettings& channel = settings.Channel(c);
            if (channel.ChannelOn && SameVariable(channel, trigger)) {
                levels_.push_back({t, c, trigger.Level});
                break;
            }
        }
    }
}

std::optional<double> TPlotModel::TriggerX() const {
    if (!trigger_time_) return std::nullopt;
    const double x = XOfTime(*trigger_time_);
    // The trigger line is hidden when time 0 falls left or right of the plot.
    if (x < 0 || x > width_) return std::nullopt;
    return x;
}

std::vector<TPlotLevelMark> TPlotModel::LevelMarks() const {
    std::vector<TPlotLevelMark> marks;
    for (const Level& level : levels_) {
        // Levels on hidden channels are left out; the pixel y is clamped like the polyline's.
        if (!view_.channels[static_cast<size_t>(level.channel)].visible) continue;
        marks.push_back({level.trigger, level.channel, level.level, ClampPixel(YOfValue(level.channel, level.level))});
    }
    return marks;
}

void TPlotModel::SetCursor(int index, double t) {
    // Non-finite times are ignored; an index outside the cursor array throws.
    if (std::isfinite(t)) cursors_.at(static_cast<size_t>(index)) = t;
}

int TPlotModel::CursorAt(double x) const {
    int found = -1;
    double best = kCursorGrip;
    // The nearest cursor within kCursorGrip pixels wins; because of <=, the second cursor wins a
    // tie, so two cursors on one spot grab as cursor 2.
    for (int k = 0; k < 2; ++k) {
        const double d = std::abs(XOfTime(cursors_[static_cast<size_t>(k)]) - x);
        if (d <= best) {
            best = d;
            found = k;
        }
    }
    return found;
}

void TPlotModel::ResetCursors() {
    // The cursors go to a quarter and three quarters of the current width, so they follow whatever
    // view is set at the time of the call.
    cursors_[0] = TimeOfX(width_ / 4);
    cursors_[1] = TimeOfX(width_ * 3 / 4);
}

TCursorReadout TPlotModel::Readout() const {
    TCursorReadout r;
    r.t1 = cursors_[0];
    r.t2 = cursors_[1];
    r.dt = r.t2 - r.t1;
    // frequency stays empty when both cursors are at the same time.
    if (r.dt != 0) r.frequency = 1.0 / std::abs(r.dt);
    auto sample_at = [](const TPlotTrace* trace, double t) -> std::optional<double> {
        if (!trace || trace->values.empty() || !(trace->sampleTime > 0)) return std::nullopt;
        // The nearest sample: with firstTime 0 and sampleTime 0.01, t = 0.026 gives 2.6, rounded
        // to index 3; times before the first or after the last sample give no value.
        const double f = std::nearbyint((t - trace->firstTime) / trace->sampleTime);
        if (!(f >= 0) || f >= static_cast<double>(trace->values.size())) return std::nullopt;
        return trace->values[static_cast<size_t>(f)];
    };
    for (int c = 0; c < ChannelCount(); ++c) {
        r.values1.push_back(sample_at(Trace(c), r.t1));
        r.values2.push_back(sample_at(Trace(c), r.t2));
    }
    return r;
}

std::vector<std::string> TPlotModel::ReadoutText() const {
    const TCursorReadout r = Readout();
    std::vector<std::string> lines;
    const std::string& x = time_unit_.axis;
    std::string first = x + "1: " + FormatTime(r.t1) + "  " + x + "2: " + FormatTime(r.t2) + "  \u0394" + x + ": " +
                        FormatTime(r.dt);
    // The 1/Δ readout in Hz appears only for a time unit, where the inverse of Δ is a frequency.
    if (time_unit_.isTime)
        first += "  1/\u0394" + x + ": " + (r.frequency ? FormatNumber(*r.frequency) + " Hz" : std::string("-"));
    lines.push_back(std::move(first));
    auto text = [](const std::optional<double>& v) { return v ? FormatNumber(*v) : std::string("-"); };
    for (int c = 0; c < ChannelCount(); ++c) {
        const TPlotTrace* trace = Trace(c);
        // Channels without a trace get no line, while values1 and values2 still hold one entry per
        // channel, so indexing by c stays aligned.
        if (!trace) continue;
        std::string line = trace->caption + ": " + text(r.values1[static_cast<size_t>(c)]) + " | " +
                           text(r.values2[static_cast<size_t>(c)]);
        if (!trace->unit.empty()) line += " " + trace->unit;
        lines.push_back(std::move(line));
    }
    return lines;
}

void TPlotModel::PushUndo(bool wheel) {
    // Consecutive wheel steps share one undo entry: the first wheel step saves the view and leaves
    // the entry open, and later wheel steps save nothing until a non-wheel push, Axis,
    // SetTimeDivWidth, LoadDisplay or UndoZoom closes it.
    if (wheel && wheel_entry_open_) return;
    undo_.push_back(view_);
    // Past kUndoDepth, the oldest view is erased from the front.
    if (undo_.size() > kUndoDepth) undo_.erase(undo_.begin());
    wheel_entry_open_ = wheel;
}

bool TPlotModel::ZoomToRect(double x0, double y0, double x1, double y1) {
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    // A drag smaller than kMinZoomDrag on either axis is treated as a click, so the view and the
    // undo stack are left alone.
    if (x1 - x0 < kMinZoomDrag || y1 - y0 < kMinZoomDrag) return false;
    PushUndo(false);
    const double t0 = TimeOfX(x0);
    const double t1 = TimeOfX(x1);
    for (int c = 0; c < ChannelCount(); ++c) {
        const double top = ValueOfY(c, y0);
        const double bottom = ValueOfY(c, y1);
        TPlotChannelAxis& axis = view_.channels[static_cast<size_t>(c)];
        // Each axis spreads the values under the top and bottom edges over the full height,
        // centred on their middle; since y0 is above y1, top is greater than bottom and the width
        // is positive.
        axis.divWidth = (top - bottom) / kPlotDivisionsY;
        axis.offset = (top + bottom) / 2;
    }
    view_.timeLeft = t0;
    view_.timeDivWidth = (t1 - t0) / kPlotDivisionsX;
    return true;
}

void TPlotModel::ZoomAt(double x, double y, double steps, bool time, bool values) {
    if (steps == 0 || !std::isfinite(steps) || (!time && !values)) return;
    // The point under (x, y) keeps its time and value: with timeLeft 0, time 4 under the pointer
    // and f 0.5, timeLeft becomes 4 - 4 × 0.5 = 2 and the division halves.
    const double f = std::pow(kWheelFactor, steps);
    PushUndo(true);
    if (time) {
        const double t = TimeOfX(x);
        view_.timeLeft = t - (t - view_.timeLeft) * f;
        view_.timeDivWidth = Usable(view_.timeDivWidth) * f;
    }
    if (values) {
        for (int c = 0; c < ChannelCount(); ++c) {
            const double v = ValueOfY(c, y);
            TPlotChannelAxis& axis = view_.channels[static_cast<size_t>(c)];
            axis.offset = v + (axis.offset - v) * f;
            axis.divWidth = Usable(axis.divWidth) * f;
        }
    }
}

void TPlotModel::Fit() {
    // The channels shown decide the time span; when none is shown, every recorded one does.
    bool any_visible = false;
    for (int c = 0; c < ChannelCount(); ++c)
        any_visible |= Trace(c) && !Trace(c)->values.empty() && view_.channels[static_cast<size_t>(c)].visible;
    double t_min = INFINITY;
    double t_max = -INFINITY;
    double step = 1.0;
    for (int c = 0; c < ChannelCount(); ++c) {
        const TPlotTrace* trace = Trace(c);
        if (!trace || trace->values.empty()) continue;
        if (any_visible && !view_.channels[static_cast<size_t>(c)].visible) continue;
        t_min = std::min(t_min, trace->firstTime);
        // The time of the last sample; the step fallback is the sample time of the last
        // contributing trace that has a positive one.
        t_max = std::max(t_max, trace->firstTime + static_cast<double>(trace->values.size() - 1) * trace->sampleTime);
        if (trace->sampleTime > 0) step = trace->sampleTime;
    }
    bool any_trace = false;
    for (int c = 0; c < ChannelCount(); ++c) any_trace |= Trace(c) != nullptr;
    // Without any trace, Fit neither saves an undo entry nor changes the view.
    if (!any_trace) return;
    PushUndo(false);
    if (std::isfinite(t_min) && std::isfinite(t_max)) {
        // Round labels: a 1-2-5 time per division and the left edge on a whole division.
        double div = NiceStepAtLeast((t_max > t_min ? t_max - t_min : step) / kPlotDivisionsX);
        double left = std::floor(t_min / div + 1e-9) * div;
        while (left + kPlotDivisionsX * div < t_max - div * 1e-9) {
            div = NiceStepAtLeast(div * 1.0001);
            left = std::floor(t_min / div + 1e-9) * div;
        }
        view_.timeLeft = left;
        view_.timeDivWidth = div;
    }
    for (int c = 0; c < ChannelCount(); ++c) {
        const TPlotTrace* trace = Trace(c);
        if (!trace) continue;
        double span = trace->maximum - trace->minimum;
        // A flat trace uses its own magnitude as span, or 1 when it is all zero, so the division
        // width stays positive.
        if (!(span > 0)) span = trace->maximum != 0 ? std::abs(trace->maximum) : 1.0;
        TPlotChannelAxis& axis = view_.channels[static_cast<size_t>(c)];
        // Inside the middle 95 % of the height, so the extremes do not sit on the frame.
        axis.divWidth = NiceStepAtLeast(span / (kPlotDivisionsY * 0.95));
        // Centres the axis on the midpoint between the trace's maximum and minimum.
        axis.offset = (trace->maximum + trace->minimum) / 2;
    }
}

void TPlotModel::UndoZoom() {
    if (undo_.empty()) return;
    const TPlotView& previous = undo_.back();
    // Only what a zoom changes: visibility, colours and units stay as they are now.
    view_.timeDivWidth = previous.timeDivWidth;
    view_.timeLeft = previous.timeLeft;
    for (size_t c = 0; c < view_.channels.size() && c < previous.channels.size(); ++c) {
        view_.channels[c].divWidth = previous.channels[c].divWidth;
        view_.channels[c].offset = previous.channels[c].offset;
    }
    // The pop comes last because previous refers into undo_ and would dangle if popped first.
    undo_.pop_back();
    wheel_entry_open_ = false;
}

}  // namespace tarvik::scope
