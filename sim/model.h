// What the simulated controller is: geometry, texts, passwords, status and identity, parameters
// and the information list. Read from a notation dictionary; keys a model file leaves out keep
// the defaults of the model embedded at build time (default_model.ini).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tarvik::sim {

struct SimParameter {
    uint16_t upid = 0;
    uint8_t size = 4;        // 1 to 4 bytes, or 0 for a text
    std::string ram, rom;    // the value's bytes (little-endian for numbers)
    uint16_t access = 0;     // bit 0 read RAM, 1 write RAM, 2 read ROM, 3 write ROM
};

struct SimInfoNode {
    uint16_t type = 5;
    std::string short_name;
    uint32_t start_addr = 0;
    uint16_t version = 0, sub_version = 0;
    std::string tree_name;
};

struct Model {
    std::string firmware;
    std::string user_password, service_password;
    uint8_t addr_size = 4, data_size = 2, addr_increment = 1, max_telegram = 255, info_byte = 0;
    std::array<uint16_t, 4> words{};
    uint32_t flash_base = 0x100000;
    std::string name;
    uint16_t status_word = 0;
    std::array<uint16_t, 3> identity{};
    std::vector<SimParameter> parameters;
    std::vector<SimInfoNode> info_list;
    uint32_t flash_time_ms = 20;
};

// The embedded defaults.
Model DefaultModel();
// The defaults with the keys of the dictionary in `text` applied. Raises tarvik::Exception
// "tarvik-sim: model: <reason>" for anything it cannot use.
Model ModelFromText(const std::string& text);
// The same for a file.
Model LoadModel(const std::string& path);

}  // namespace tarvik::sim
