// The configuration file (".tkc"): one dictionary with "Info" (what the configuration was taken
// from) and "Items" (the data items' dictionaries). Reading checks the shape and names the fault;
// writing replaces the file atomically through the storage manager.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "script/objects/dictionary.h"
#include "script/objects/refobj.h"

namespace tarvik::modules {

inline constexpr const char* kConfigurationType = "Tarvik configuration";
inline constexpr int64_t kConfigurationVersion = 3;

struct TConfigurationContent {
    script::Ref<script::TSLDictionary> root;
    script::Ref<script::TSLDictionary> info;
    int64_t version = 0;
    std::string release;                 // FirmwareRelease, "" when missing
    std::vector<std::string> trees;      // the TreeName of each Trees entry, in order
    std::vector<script::Ref<script::TSLDictionary>> items;
};

// Reads and checks a configuration file. Raises with the fault named ("not a dictionary", "no
// Info dictionary", "Info\Version is not an integer", "Info\Trees is not an array of
// dictionaries with a TreeName", "Items is not an array of dictionaries", or the storage
// manager's error); callers put it into their own message. Trees and Items may be missing.
TConfigurationContent ReadConfiguration(const std::string& file);

// One module of the Trees array.
struct TTreeEntry {
    int64_t level = 0;
    std::string name;
};

// Answers a parameter's text ("ParameterText:<UPID>") or value ("ParameterValue:<UPID>") as the
// device's parameter service gives it; "" when it has none.
using TParameterInfo = std::function<std::string(const std::string& key)>;

// The Info dictionary of a configuration saved from a device with these modules. Parameters the
// source does not answer (or answers with a value that is no integer) give 0 or '' and a line in
// `warnings`.
script::Ref<script::TSLDictionary> BuildConfigurationInfo(const std::vector<TTreeEntry>& trees,
                                                          const TParameterInfo& parameters,
                                                          std::vector<std::string>& warnings);

// Writes {Info, Items} to `file`, replacing it atomically; raises the storage manager's error.
void WriteConfiguration(const std::string& file, script::TSLDictionary& info,
                        const std::vector<script::Ref<script::TSLDictionary>>& items);

}  // namespace tarvik::modules
