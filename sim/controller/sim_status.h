// The status bytes the simulated controller answers with besides 0 (success).
#pragma once

#include <cstdint>

namespace tarvik::sim {

enum SimStatus : uint8_t {
    kStillWorking = 0x01,
    kUnknownCommand = 0x02,
    kBadLength = 0x04,
    kBadAddress = 0x05,
    kUnknownUpid = 0x06,
    kAccessRefused = 0x07,
    kFlashNotErased = 0x08,  // programming would have to set a bit that only an erase sets
    kOutsideLimits = 0x09,   // a parameter value outside its limits or choices
    kNoFirmware = 0x0A,      // start refused: the firmware image in flash is not whole
    kSamplingTooLarge = 0xA4,    // oscilloscope: samples x sample size exceed a channel's buffer
    kPretriggerTooLarge = 0xA5,  // oscilloscope: more pretrigger samples than samples
};

}  // namespace tarvik::sim
