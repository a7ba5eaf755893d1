// The Talk baud rate of the serial ports: 38400, the -TP2BAUD option, and COMMUNICATION\TP2BAUD
// of the main configuration, which wins over the option.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/objects/dictionary.h"

namespace tarvik::shell {

constexpr uint32_t kDefaultTalkBaud = 38400;

struct TTalkBaudChoice {
    uint32_t baud = kDefaultTalkBaud;
    // One "Error: invalid baud rate '…'" per refused value (not an integer from 1 to 4000000, or
    // a rate the serial line cannot set); the rate chosen before it is kept.
    std::vector<std::string> errors;
};

// `option` is the text of -TP2BAUD ("" when not given); `main` the main configuration's root.
TTalkBaudChoice ChooseTalkBaudRate(const std::string& option, bool option_given, const script::TSLDictionary& main);

}  // namespace tarvik::shell
