// The oscilloscope window's rules.
#include "scope/osci_window_model.h"

#include "platform/text_format.h"
#include "scope/chan_data.h"
#include "scope/osci_client.h"
#include "scope/osci_protocol.h"
#include "units/unit_manager.h"

namespace tarvik::scope {

TOsciRunInfo RunInfoOf(const TOsciClient* client) {
    // Without a client every field keeps its default (absent, disconnected, idle, no data, no
    // problem), so OsciButtons then enables only undo-zoom, if allowed.
    if (!client) return {};
    return {true, client->Connected(), client->RunState(), client->HasData(), RecordingProblem(client->Settings())};
}

TOsciButtons OsciButtons(const TOsciRunInfo& info, bool can_undo_zoom) {
    const bool idle = info.runState == kRunIdle;
    TOsciButtons b;
    // The hint is set whenever the oscilloscope is connected and idle, so it is empty both when
    // Start is allowed and when Start is blocked for being disconnected or busy.
    b.start = info.connected && idle && info.problem.empty();
    if (info.connected && idle) b.startHint = info.problem;
    b.stop = info.connected && info.runState == kRunRunning;
    // Abort is allowed in any run state but idle; Stop is allowed only while running.
    b.abort = info.connected && !idle;
    b.settings = info.present && idle;
    b.exportCsv = info.present && info.hasData;
    b.load = info.present && idle;
    b.save = info.present;
    b.undoZoom = can_undo_zoom;
    return b;
}

bool UntouchedDisplay(const TDisplaySettings& display) {
    // Exact comparisons, so an axis changed even slightly counts as set up; the time axis offset
    // is not looked at.
    if (display.AxisXInfo.DivWidth != 1.0) return false;
    for (const TAxisDisplayInfo& axis : display.Axes)
        if (axis.DivWidth != 1.0 || axis.Offset != 0.0) return false;
    return true;
}

std::vector<std::string> TakeChannels(TPlotModel& model, const std::vector<const TChanData*>& channels, bool has_data,
                                      TDisplaySettings& display, const TGeneralSettings* recording) {
    std::vector<std::string> captions;
    bool any_visible = false;
    for (size_t c = 0; c < channels.size(); ++c) {
        const TChanData& data = *channels[c];
        const int channel = static_cast<int>(c);
        // A caption is collected for every channel, whether it is on, off or without data, so
        // captions line up with channel indices.
        captions.push_back(data.Caption);
        if (has_data && data.ChannelOn) {
            model.SetTrace(channel, PlotTraceOf(data));
            // An axis without a unit of its own is labelled with the channel's.
            if (model.View().channels[c].unit.empty()) model.Axis(channel).unit = data.Unit();
        }
        // Visibility is read from the model's view as it stands, so channels with no trace also
        // count.
        any_visible |= model.View().channels[c].visible;
    }
    // The trigger marks are taken before the no-data return, so they are set even when nothing is
    // plotted.
    if (recording) model.SetTrigger(*recording);
    if (!has_data) return captions;
    // A recording shown with display settings nobody has set up shows every channel that is on,
    // fitted.
    if (!any_visible)
        for (size_t c = 0; c < channels.size(); ++c)
            if (model.Trace(static_cast<int>(c))) model.Axis(static_cast<int>(c)).visible = true;
    // Fit only runs on untouched settings with an empty undo stack, so a view the user has zoomed
    // keeps its range; the cursors are then placed in the fitted view.
    if (UntouchedDisplay(display) && !model.CanUndoZoom()) {
        model.Fit();
        model.ResetCursors();
    }
    // The axes go back into display after any fitting, so a later call finds the fitted widths
    // rather than the untouched defaults.
    model.StoreDisplay(display);
    return captions;
}

std::vector<std::string> TakeRecording(TPlotModel& model, TOsciClient& client) {
    std::vector<const TChanData*> channels;
    for (int c = 0; c < client.ChannelCount(); ++c) channels.push_back(&client.Channel(c));
    return TakeChannels(model, channels, client.HasData(), client.Display(), &client.Recording());
}

std::vector<TPlotTimeUnit> TimeUnitsOf(const units::TBaseUnit* time) {
    std::vector<TPlotTimeUnit> units;
    for (int i = 0; time && i < time->DisplayUnitCount(); ++i)
        units.push_back({time->DisplayUnitAt(i).Name(), time->DisplayUnitAt(i).Scale()});
    return units;
}

TPlotTimeUnit ChooseTimeUnit(const std::vector<TPlotTimeUnit>& units, const std::string& name) {
    // This is the fallback when no unit has the name; if several share it, the last one wins.
    TPlotTimeUnit unit{"s", 1.0};
    for (const TPlotTimeUnit& u : units)
        if (u.name == name) unit = u;
    return unit;
}

std::string WithExtension(const std::string& path, const std::string& extension) {
    // The ending is compared ignoring case, so "RUN.TKO" stays as it is, while a path shorter than
    // the extension always gets it appended.
    const bool has = path.size() >= extension.size() &&
                     EqualsIgnoreCase(std::string_view(path).substr(path.size() - extension.size()), extension);
    return has ? path : path + extension;
}

}  // namespace tarvik::scope
