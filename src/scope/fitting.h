// Fitting an oscilloscope's settings to a controller: as many channel and trigger entries as the
// controller has, and each named variable resolved through the variables service, which this
// library reaches only through TOsciVariableLookup.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scope/general_settings.h"

namespace tarvik::scope {

// What a recording needs to know of one controller variable.
struct TOsciVariableInfo {
    std::string caption;
    bool useRamAddr = false;
    int32_t ramAddr = 0;
    int32_t upid = -1;
    double scale = 1.0;  // from the variable's unit
    double offset = 0.0;
    std::string unit;
    int32_t type = 0;    // variable type code
    int32_t bitValue = 0;
    int32_t size = 0;    // bytes per sample
};

// What a user chooses a channel's or trigger's variable from: the sections of the variables
// service, each with the variables a recording can sample.
struct TOsciVariableChoice {
    std::string name;
    std::string caption;
};
struct TOsciSectionChoice {
    std::string name;
    std::string caption;
    std::vector<TOsciVariableChoice> variables;
};

// The variables service as the oscilloscope sees it.
class TOsciVariableLookup {
public:
    virtual ~TOsciVariableLookup() = default;
    // Every section with the variables that resolve, in the service's order; sections without
    // such variables are left out.
    virtual std::vector<TOsciSectionChoice> Choices() const { return {}; }
    // The caption of a variable group, or none when there is no such group.
    virtual std::optional<std::string> FindDirCaption(std::string_view dir_name) const = 0;
    // A variable of a group by name, or none.
    virtual std::optional<TOsciVariableInfo> FindVariable(std::string_view dir_name, std::string_view var_name) const = 0;
};

// Appends default channels and triggers up to the controller's counts (surplus entries stay),
// marks the channels up to its channel count "Enabled", and lets every channel and trigger whose
// group and variable names are both set and resolve take the variable's captions, addressing,
// scaling, unit, type, bit and size. Names that do not resolve keep the stored values.
void FitToController(TGeneralSettings& settings, int channel_count, int trigger_count, const TOsciVariableLookup& lookup);

// Sets a channel's or trigger's variable to the one named, resolved with `lookup` (a channel also
// takes the group's caption); empty names clear it. Answers false, changing nothing, when the
// names do not resolve (always, without a lookup).
bool ChooseVariable(TChannelSettings& channel, const std::string& dir_name, const std::string& var_name,
                    const TOsciVariableLookup* lookup);
bool ChooseVariable(TTriggerSettings& trigger, const std::string& dir_name, const std::string& var_name,
                    const TOsciVariableLookup* lookup);

// Records a variable on the first channel of the controller that is off; answers the channel
// (from 0). Raises, changing nothing, "The oscilloscope cannot record '<name>'" for a variable
// that does not resolve, and "Every channel of the oscilloscope is in use: switch one off in
// Settings..." when none is free.
int RecordVariable(TGeneralSettings& settings, const std::string& dir_name, const std::string& var_name,
                   const TOsciVariableLookup& lookup);

// Captions for settings read from a file, which keeps none: each channel and trigger whose names
// resolve (with `lookup`) takes the variable's captions and nothing else, so recorded data keep
// the scaling they were recorded with; one that does not resolve keeps the captions `known` had
// for the same group and variable at the same place.
void TakeCaptions(TGeneralSettings& settings, const TGeneralSettings& known, const TOsciVariableLookup* lookup);

}  // namespace tarvik::scope
