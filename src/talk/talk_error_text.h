// The texts the Talk service shows when a read of its own login sequence fails.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::talk {

// The kinds of the service's own telegrams (message kinds of the request).
enum TTalkRequestKind : uint8_t {
    kKindOpenDevice = 1,
    kKindCloseDevice = 2,
    kKindLogin = 3,
    kKindUnsolicited = 5,
    kKindPasswordRead = 6,
    kKindFirmwareRead = 7,
};

// The text for `status` answered to a telegram of `kind` on port `port`: the time-out text (0xB2),
// the unsupported firmware text (0xC0 on the password read, quoting `firmware` and the home page)
// or "Device error: XX!\r"; on "CAN" the CAN variants.
std::string TalkErrorText(uint8_t status, uint8_t kind, const std::string& port, const std::string& firmware);

}  // namespace tarvik::talk
