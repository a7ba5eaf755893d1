// A variables service as the oscilloscope sees it, filled by the test.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scope/fitting.h"

namespace tarvik::scope {

// Answers the oscilloscope's lookups from two maps the test fills: dirs maps a directory to its
// caption, and vars maps a directory and variable name pair to its info.
class FakeVariables : public TOsciVariableLookup {
public:
    std::map<std::string, std::string> dirs;
    std::map<std::pair<std::string, std::string>, TOsciVariableInfo> vars;
    // Builds one section per entry of dirs, in key order, each listing the vars whose key has that
    // directory. A variable under a directory missing from dirs appears in no section.
    std::vector<TOsciSectionChoice> Choices() const override {
        std::vector<TOsciSectionChoice> choices;
        for (const auto& [dir, caption] : dirs) {
            TOsciSectionChoice section{dir, caption, {}};
            for (const auto& [key, info] : vars)
                if (key.first == dir) section.variables.push_back({key.second, info.caption});
            choices.push_back(std::move(section));
        }
        return choices;
    }
    std::optional<std::string> FindDirCaption(std::string_view dir) const override {
        auto i = dirs.find(std::string(dir));
        if (i == dirs.end()) return std::nullopt;
        return i->second;
    }
    // The views are copied into strings to search the map; an unknown pair gives nullopt rather
    // than throwing.
    std::optional<TOsciVariableInfo> FindVariable(std::string_view dir, std::string_view name) const override {
        auto i = vars.find({std::string(dir), std::string(name)});
        if (i == vars.end()) return std::nullopt;
        return i->second;
    }
};

}  // namespace tarvik::scope
