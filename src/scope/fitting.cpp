// Fitting the settings to a controller's channels, triggers and variables.
#include "scope/fitting.h"

#include "platform/exception.h"
#include "scope/settings_keys.h"

namespace tarvik::scope {

namespace {

// Answers the group caption when both names are set and resolve, and fills the variable.
std::optional<std::string> Resolve(const TVariableSettings& v, const TOsciVariableLookup& lookup, TOsciVariableInfo& info) {
    // The group is looked up before the variable, so an unknown group never reaches FindVariable.
    // info is written only on success, which lets callers reuse one info across a loop.
    if (v.DirName.empty() || v.VarName.empty()) return std::nullopt;
    std::optional<std::string> dir = lookup.FindDirCaption(v.DirName);
    if (!dir) return std::nullopt;
    std::optional<TOsciVariableInfo> found = lookup.FindVariable(v.DirName, v.VarName);
    if (!found) return std::nullopt;
    info = std::move(*found);
    return dir;
}

void Take(TVariableSettings& v, const TOsciVariableInfo& info) {
    // Everything but the names and the group caption is taken; the unit goes through ShortString.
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
    // Only the names are compared, not captions or addressing.
    return a.DirName == b.DirName && a.VarName == b.VarName;
}

}  // namespace

void FitToController(TGeneralSettings& settings, int channel_count, int trigger_count, const TOsciVariableLookup& lookup) {
    while (settings.ChannelCount() < channel_count) settings.AddChannel();
    while (settings.TriggerCount() < trigger_count) settings.AddTrigger();
    // Only the first channel_count entries are enabled; surplus channels keep their own flag.
    for (int i = 0; i < channel_count; ++i) settings.Channel(i).Enabled = true;
    TOsciVariableInfo info;
    // Every entry is resolved, including surplus ones beyond the controller's counts.
    for (int i = 0; i < settings.ChannelCount(); ++i) {
        TChannelSettings& c = settings.Channel(i);
        if (std::optional<std::string> dir = Resolve(c, lookup, info)) {
            c.DirCaption = std::move(*dir);
            Take(c, info);
        }
    }
    for (int i = 0; i < settings.TriggerCount(); ++i) {
        TTriggerSettings& t = settings.Trigger(i);
        // A trigger takes no group caption, only the variable's fields.
        if (Resolve(t, lookup, info)) Take(t, info);
    }
}

namespace {

// Clears the variable: nothing is sampled until another is chosen.
void ClearVariable(TVariableSettings& v) {
    // VarType is left alone here; the trigger overload of ChooseVariable sets it to 0 itself.
    v.DirName.clear();
    v.VarName.clear();
    v.VarCaption.clear();
    v.VarUnit.clear();
    v.VarUPID = -1;
    v.VarRamAddr = 0;
    v.VarScale = 0.0;
    v.VarOffset = 0.0;
    v.VarSize = 0;
    v.BitValue = 0;
    v.UseRamAddr = 0;
}

std::optional<std::string> Resolved(const std::string& dir_name, const std::string& var_name,
                                    const TOsciVariableLookup* lookup, TOsciVariableInfo& info) {
    // Without a lookup nothing resolves, so ChooseVariable then answers false.
    if (!lookup) return std::nullopt;
    TVariableSettings wanted;
    wanted.DirName = dir_name;
    wanted.VarName = var_name;
    return Resolve(wanted, *lookup, info);
}

}  // namespace

bool ChooseVariable(TChannelSettings& channel, const std::string& dir_name, const std::string& var_name,
                    const TOsciVariableLookup* lookup) {
    if (dir_name.empty() || var_name.empty()) {
        ClearVariable(channel);
        channel.DirCaption.clear();
        // Clearing a channel's variable also switches the channel off.
        channel.ChannelOn = false;
        return true;
    }
    TOsciVariableInfo info;
    // Resolution happens before any field is written, so a false answer leaves the channel exactly
    // as it was.
    std::optional<std::string> dir = Resolved(dir_name, var_name, lookup, info);
    if (!dir) return false;
    channel.DirName = dir_name;
    channel.VarName = var_name;
    channel.DirCaption = std::move(*dir);
    Take(channel, info);
    return true;
}

bool ChooseVariable(TTriggerSettings& trigger, const std::string& dir_name, const std::string& var_name,
                    const TOsciVariableLookup* lookup) {
    if (dir_name.empty() || var_name.empty()) {
        ClearVariable(trigger);
        trigger.VarType = 0;
        return true;
    }
    TOsciVariableInfo info;
    if (!Resolved(dir_name, var_name, lookup, info)) return false;
    trigger.DirName = dir_name;
    trigger.VarName = var_name;
    Take(trigger, info);
    return true;
}

int RecordVariable(TGeneralSettings& settings, const std::string& dir_name, const std::string& var_name,
                   const TOsciVariableLookup& lookup) {
    TOsciVariableInfo info;
    // All checks come before the channel loop, so a variable that does not resolve raises with the
    // settings unchanged.
    if (dir_name.empty() || var_name.empty() || !Resolved(dir_name, var_name, &lookup, info))
        throw Exception("The oscilloscope cannot record '" + var_name + "'");
    for (int i = 0; i < settings.ChannelCount(); ++i) {
        TChannelSettings& c = settings.Channel(i);
        // Disabled channels and channels already on are skipped; the first channel that is left is
        // used.
        if (!c.Enabled || c.ChannelOn) continue;
        // The answer is not checked, because the same names were resolved with the same lookup
        // just above.
        ChooseVariable(c, dir_name, var_name, &lookup);
        c.ChannelOn = true;
        return i;
    }
    throw Exception("Every channel of the oscilloscope is in use: switch one off in Settings...");
}

void TakeCaptions(TGeneralSettings& settings, const TGeneralSettings& known, const TOsciVariableLookup* lookup) {
    TOsciVariableInfo info;
    for (int i = 0; i < settings.ChannelCount(); ++i) {
        TChannelSettings& c = settings.Channel(i);
        // A null lookup skips resolution, so every entry falls back to known.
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
