// The oscilloscope window's rules, kept apart from any window system: which buttons a run state
// allows, what a recording does to the graph's axes (which channels show, when the view is
// fitted), the time unit the graph starts in, and the extension a chosen file name gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "scope/osci_client.h"
#include "scope/plot_model.h"

namespace tarvik::units {
class TBaseUnit;
}

namespace tarvik::scope {

class TChanData;

// What of an oscilloscope the buttons depend on.
struct TOsciRunInfo {
    bool present = false;    // the window shows an oscilloscope
    bool connected = false;  // to its service
    uint8_t runState = kRunIdle;
    bool hasData = false;
    // Why the settings cannot be recorded (empty when they can).
    std::string problem;
};
TOsciRunInfo RunInfoOf(const TOsciClient* client);

// The enabled state of each button but "Fit", which is always enabled.
struct TOsciButtons {
    bool start = false;
    bool stop = false;
    bool abort = false;
    bool settings = false;
    bool exportCsv = false;
    bool load = false;
    bool save = false;
    bool undoZoom = false;
    // Why "Start" is disabled while the oscilloscope could start: the settings' problem.
    std::string startHint;
    bool operator==(const TOsciButtons&) const = default;
};
TOsciButtons OsciButtons(const TOsciRunInfo& info, bool can_undo_zoom);

// Display settings that nobody has set up: every division width 1 and every offset 0.
bool UntouchedDisplay(const TDisplaySettings& display);

// Takes channels' data into the plot model: the traces of the channels that are on (when there
// are data), the channel's unit on an axis without one, and, when there are data, shown with
// display settings nobody set up, every channel that is on is made visible (if none was) and the
// view is fitted unless the user zoomed. The axes then go back into `display`. The trigger marks
// come from `recording` when given. Answers the channels' captions.
std::vector<std::string> TakeChannels(TPlotModel& model, const std::vector<const TChanData*>& channels, bool has_data,
                                      TDisplaySettings& display, const TGeneralSettings* recording = nullptr);
// The same for an oscilloscope's channels, with its recording's trigger.
std::vector<std::string> TakeRecording(TPlotModel& model, TOsciClient& client);

// The display units of the "Time" base unit (none without one), and the one named `name` among
// them ("s" by 1 when none is).
std::vector<TPlotTimeUnit> TimeUnitsOf(const units::TBaseUnit* time);
TPlotTimeUnit ChooseTimeUnit(const std::vector<TPlotTimeUnit>& units, const std::string& name);

// A chosen file name with `extension` (".tko") added unless it already ends in it, in any case.
std::string WithExtension(const std::string& path, const std::string& extension);

}  // namespace tarvik::scope
