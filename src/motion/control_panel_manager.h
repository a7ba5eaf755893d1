// TControlPanelManager: the motion command definitions the control panel and the command table
// use, read once at start-up, with their lookups and the commands' default parameter values.
// The main header of the motion library (tarvik_motion).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "motion/motion_cmd_list.h"
#include "motion/parameter_block.h"

namespace tarvik::motion {

// A default text read as a raw value in a device unit; raises when the text or unit is not
// known.
using TTextToRaw = std::function<double(int32_t unit, std::string_view text)>;
// A parameter's value by UPID; nullopt when the device has no such parameter.
using TParameterValue = std::function<std::optional<int64_t>(int32_t upid)>;

struct TDefaultValues {
    std::vector<TMotionCmdParValue> values;
    // A default that could not be made (its value is then 0); each is logged as well.
    std::vector<std::string> warnings;
};

class TControlPanelManager {
public:
    static constexpr const char* kListFile = "MCData\\MotionCmdList.csv";

    // Holds the Custom command before anything is read.
    TControlPanelManager();
    TControlPanelManager(const TControlPanelManager&) = delete;
    TControlPanelManager& operator=(const TControlPanelManager&) = delete;
    const char* ClassName() const { return "TControlPanelManager"; }

    // Reads program_dir + the list file. A fault is logged and shown as its text, ": " and the
    // file name; the definitions read before it stay. False on a fault.
    bool Load(const std::string& program_dir);
    bool LoadFile(const std::string& path);
    // The same from content already read; `source` names it in the message.
    bool LoadContent(std::string_view content, const std::string& source);

    const std::vector<TMotionCategory>& PanelCategories() const noexcept { return list_.panel_categories; }
    const std::vector<TMotionCategory>& TableCategories() const noexcept { return list_.table_categories; }
    const std::vector<TDescriptionLanguage>& Languages() const noexcept { return list_.languages; }
    // Every definition in file order, the Custom command last.
    int CommandCount() const noexcept { return static_cast<int>(list_.commands.size()); }
    const TMotionCmd& CommandAt(int index) const { return *list_.commands.at(static_cast<size_t>(index)); }
    // The first definition with both IDs; nullptr when none has them.
    const TMotionCmd* FindCommand(int master_id, int sub_id) const;
    // The default command.
    const TMotionCmd& CustomCommand() const;

    // The command's parameter values from their default texts: read in the parameter's unit
    // (plain numbers for unit 0); a scaled unit's value is read in its source unit and divided
    // by its divisor parameter. A divisor of 0, a missing divisor or an unreadable text gives
    // 0 and a warning.
    TDefaultValues DefaultValues(const TMotionCmd& cmd, const TTextToRaw& text_to_raw,
                                 const TParameterValue& parameter) const;

private:
    TMotionCmdList list_;
};

}  // namespace tarvik::motion
