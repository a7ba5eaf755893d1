// Status codes produced on the link (0 is success; controller statuses pass through unchanged).
#pragma once

#include <cstdint>

namespace tarvik::links {

enum LinkStatus : uint8_t {
    kStatusOk = 0x00,
    kStatusStillWorking = 0x01,      // controller: the final response follows
    kSlotOutOfRange = 0x80,
    kDriverNotOpen = 0x81,
    kSlotOccupied = 0x82,
    kSendFailed = 0x8F,
    kNotAttached = 0x90,
    kNoAccess = 0x91,
    kNoDevice = 0xB0,
    kMalformed = 0xB1,              // malformed request line or response
    kNoResponse = 0xB2,
    kActorStateError = 0xBF,
};

constexpr int32_t kResponseTimeMs = 2000;
constexpr int32_t kStillWorkingExtensionMs = 25000;

}  // namespace tarvik::links
