// The login error texts, exactly as the user sees them.
#include "talk/talk_error_text.h"

#include "links/link_status.h"
#include "talk/talk_lines.h"
#include "talk/talk_process.h"

namespace tarvik::talk {

// The port must equal "CAN" exactly to get the CAN variants. Status 0xC0 gives the firmware text
// only when it answers a password read. On other kinds, such as the firmware read, 0xC0 falls
// through to the generic "Device error" text built with Hex2.
std::string TalkErrorText(uint8_t status, uint8_t kind, const std::string& port, const std::string& firmware) {
    const bool can = port == "CAN";
    if (status == links::kNoResponse) {
        if (can)
            return "Device time out!\rPort has been opened successfully but there was no response from the controller. "
                   "\r\rPlease check: \r- K2200 Signal supply wiring.\r- CAN ID.\r- Is S3.3 CAN Term set on 'on'?\r";
        return "Device time out!\rPort has been opened successfully but there was no response from the controller. "
               "\r\rPlease check: \r- COM port selection.\r- K2200 signal supply wiring.\r- Is the RS232 cable a 1:1 "
               "cable?\r- Is the S3.4 Interface Switch set on 'off'?";
    }
    if (status == 0xC0 && kind == kKindPasswordRead)
        return "Login aborted! Firmware not supported!\rController was set up with the software version: " + firmware +
               "!\rDownload from " + HomePage() + ".";
    std::string text = "Device error: " + Hex2(status) + "!\r";
    if (can) text += "CAN link device cannot be accessed! (for more details open the REZEdod manager).";
    return text;
}

}  // namespace tarvik::talk
