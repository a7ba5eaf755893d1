// Process-wide values of the Talk library: where the Talk server listens, and the vendor's home
// page that the firmware error quotes. Whoever creates the Talk server sets the nodes from its
// queues (the dispatcher numbers nodes in log-on order, so they are not constants); the start-up
// hands in the home page. Main thread only, like everything in this library.
#pragma once

#include <cstdint>
#include <string>

namespace tarvik::talk {

struct TTalkServerAddress {
    uint32_t RequestNode = 0;  // the server's request queue
    uint16_t CommandNode = 1;  // its command queue
    uint8_t ServerDomain = 0;  // 0 in-process, 22 behind a remote node
};

// Services read these when they are initialized, actors when they execute.
void SetTalkServerAddress(const TTalkServerAddress& address);
const TTalkServerAddress& TalkServerAddress();
uint32_t RequestNode();
uint16_t CommandNode();
uint8_t ServerDomain();

// `CompanyInfos\HomePage` of the vendor information.
void SetHomePage(std::string home_page);
const std::string& HomePage();

}  // namespace tarvik::talk
