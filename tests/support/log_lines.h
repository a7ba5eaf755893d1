// A debug text area that keeps every line, so a test can read what the debug log showed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "debuglog/debug_manager.h"

namespace tarvik::testing {

class LogLines : public debuglog::TDebugTextArea {
public:
    bool Append(std::string_view line) override {
        lines.emplace_back(line);
        return true;
    }
    bool DropOldestLine() override { return false; }
    std::vector<std::string> lines;
};

}  // namespace tarvik::testing
