// Reading the motion command list: the categories, the description languages and the commands
// with their parameters, from the comma-separated definition file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "motion/motion_command.h"

namespace tarvik::motion {

struct TMotionCategory {
    std::string name;
    std::vector<const TMotionCmd*> commands;
};

struct TDescriptionLanguage {
    std::string name;
    int column = 0;
};

struct TMotionCmdList {
    // Every definition in file order; the Custom command last once finished.
    std::vector<std::unique_ptr<TMotionCmd>> commands;
    std::vector<TMotionCategory> panel_categories;
    std::vector<TMotionCategory> table_categories;
    std::vector<TDescriptionLanguage> languages;
};

struct TMotionCmdListResult {
    TMotionCmdList list;
    // The first fault's text ("Wrong File Format", "Invalid motion command in line 7", ...);
    // reading stops there and what was read before stays.
    std::string error;
};

// Reads the file's content (lines end with CR, LF or CR-LF) and finishes the lists.
TMotionCmdListResult ParseMotionCmdList(std::string_view content);

// Adds the "Custom" category and command to the command table list and drops categories
// without commands from both lists.
void FinishMotionCmdList(TMotionCmdList& list);

}  // namespace tarvik::motion
