// Fitting the settings to a controller's channels, triggers and variables.
#include "scope/fitting.h"

#include "scope/settings_keys.h"

namespace tarvik::scope {

namespace {

// Answers the group caption when both names are set and resolve, and fills the variable.
std::optional<std::string> Resolve(const TVariableSettings& v, const TOsciVariableLookup& lookup, TOsciVariableInfo& info) {
    if (v.DirName.empty() || v.VarName.empty()) return std::nullopt;
    std::optional<std::string> dir = lookup.FindDirCaption(v.DirName);
    if (!dir) return std::nullopt;
    std::optional<TOsciVariableInfo> found = lookup.FindVariable(v.DirName, v.VarName);
    if (!found) return std::nullopt;
    info = std::move(*found);
    return dir;
}

void Take(TVariableSettings& v, const TOsciVariableInfo& info) {
    v.VarCaption = info.caption;
    v.UseRamAddr = info.useRamAddr ? 1 : 0;
    v.VarRamAddr = info.ramAddr;
    v.VarUPID = info.upid;
    v.VarScale = info.scale;
    v.VarOffset = info.offset;
    v.VarUnit = ShortString(info.unit);
    v.VarType = info.type;
    v.BitValue = info.bitValue;
    v.VarSize = info.size;
}

bool SameVariable(const TVariableSettings& a, const TVariableSettings& b) {
    return a.DirName == b.DirName && a.VarName == b.VarName;
}

}  // namespace

void FitToController(TGeneralSettings& settings, int channel_count, int trigger_count, const TOsciVariableLookup& lookup) {
    while (settings.ChannelCount() < channel_count) settings.AddChannel();
    while (settings.TriggerCount() < trigger_count) settings.AddTrigger();
    for (int i = 0; i < channel_count; ++i) settings.Channel(i).Enabled = true;
    TOsciVariableInfo info;
    for (int i = 0; i < settings.ChannelCount(); ++i) {
        TChannelSettings& c = settings.Channel(i);
        if (std::optional<std::string> dir = Resolve(c, lookup, info)) {
            c.DirCaption = std::move(*dir);
            Take(c, info);
        }
    }
    for (int i = 0; i < settings.TriggerCount(); ++i) {
        TTriggerSettings& t = settings.Trigger(i);
        if (Resolve(t, lookup, info)) Take(t, info);
    }
}

void TakeCaptions(TGeneralSettings& settings, const TGeneralSettings& known, const TOsciVariableLookup* lookup) {
    TOsciVariableInfo info;
    for (int i = 0; i < settings.ChannelCount(); ++i) {
        TChannelSettings& c = settings.Channel(i);
        if (std::optional<std::string> dir = lookup ? Resolve(c, *lookup, info) : std::nullopt) {
            c.DirCaption = std::move(*dir);
            c.VarCaption = info.caption;
        } else if (i < known.ChannelCount() && SameVariable(c, known.Channel(i))) {
            c.DirCaption = known.Channel(i).DirCaption;
            c.VarCaption = known.Channel(i).VarCaption;
        }
    }
    for (int i = 0; i < settings.TriggerCount(); ++i) {
        TTriggerSettings& t = settings.Trigger(i);
        if (lookup && Resolve(t, *lookup, info)) t.VarCaption = info.caption;
        else if (i < known.TriggerCount() && SameVariable(t, known.Trigger(i))) t.VarCaption = known.Trigger(i).VarCaption;
    }
}

}  // namespace tarvik::scope
