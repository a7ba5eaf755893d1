// What the simulated controller is: geometry, status and identity, its firmware modules with
// their parameters, and the information list. Read from a notation dictionary; keys a model file
// leaves out keep the defaults of the model embedded at build time (default_model.ini). The
// modules' parameters come from their descriptions below the firmware folder.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/logs/log_rings.h"
#include "sim/motor/motor_model.h"

namespace tarvik::sim {

struct SimParameter {
    uint16_t upid = 0;
    uint8_t size = 4;        // 1 to 4 bytes, or 0 for a text
    std::string ram, rom;    // the value's bytes (little-endian for numbers)
    uint16_t access = 0;     // bit 0 read RAM, 1 write RAM, 2 read ROM, 3 write ROM
    // What a write must keep to: a number within [low, high] (read signed when is_signed) and,
    // when choices is not empty, one of them; a text at most max_text characters.
    bool is_signed = false;
    int64_t low = INT64_MIN, high = INT64_MAX;
    std::vector<int64_t> choices;
    size_t max_text = 250;
    bool padded = false;     // a text read answers max_text bytes, zeros after the text
};

// A firmware module the controller runs: the tree name it reports, and the description file
// its parameters come from ("" for the tree name + ".IN2").
struct SimModule {
    std::string tree_name;
    std::string description;
};

struct SimInfoNode {
    uint16_t type = 5;
    std::string short_name;
    uint32_t start_addr = 0;
    uint16_t version = 0, sub_version = 0;
    std::string tree_name;
};

// The parameters holding the login's texts.
constexpr uint16_t kFirmwareTextUpid = 1060;
constexpr uint16_t kUserPasswordUpid = 3264;
constexpr uint16_t kServicePasswordUpid = 3269;
// Where the program node says the program starts.
constexpr uint32_t kProgramStart = 0x00102000;

struct Model {
    uint8_t addr_size = 4, data_size = 2, addr_increment = 1, max_telegram = 255, info_byte = 0;
    std::array<uint16_t, 4> words{};
    uint32_t flash_base = 0x100000;
    std::string name;
    uint16_t status_word = 0;
    std::array<uint16_t, 3> identity{};
    std::array<uint16_t, 3> swap_identity{};  // the identity after a "swap" fault
    std::vector<SimModule> modules;
    std::vector<SimParameter> parameters;  // sorted by UPID, each UPID once
    std::vector<SimInfoNode> info_list;    // laid out in flash from flash_base
    uint32_t flash_time_ms = 20;
    std::string firmware_dir;              // where the descriptions were looked for
    MotorSettings motor;                   // the simulated motor (key "Motor")
    uint32_t operating_hours = 0;          // UPID 6080 at the start (key "OperatingHours")
    std::vector<LogEntry> error_log, message_log;  // the logs at the start, oldest first
};

// The information node of a module: short name the tree name up to its first "_", version and
// sub version from its third field ("MC_TK40_V3S2": 3 and 2).
SimInfoNode ModuleInfoNode(const std::string& tree_name);
// The parameters of `modules` from their descriptions below `firmware_dir`, sorted by UPID; the
// first module to hold a UPID gives it. A module without a description holds none; an unusable
// or missing named description raises tarvik::Exception, or is passed over with `skip_unusable`.
std::vector<SimParameter> ModuleParameters(const std::vector<SimModule>& modules, const std::string& firmware_dir,
                                           bool skip_unusable);

// The firmware folder beside the running program: its directory + "Firmware".
std::string DefaultFirmwareDir();
// The embedded defaults.
Model DefaultModel(const std::string& firmware_dir = DefaultFirmwareDir());
// The defaults with the keys of the dictionary in `text` applied. Raises tarvik::Exception
// "tarvik-sim: model: <reason>" for anything it cannot use.
Model ModelFromText(const std::string& text, const std::string& firmware_dir = DefaultFirmwareDir());
// The same for a file; its refusals name it: "tarvik-sim: model: <path>: <reason>", or
// "tarvik-sim: model: cannot read file '<path>': <reason>" for one that is missing or no regular
// file.
Model LoadModel(const std::string& path, const std::string& firmware_dir = DefaultFirmwareDir());

}  // namespace tarvik::sim
