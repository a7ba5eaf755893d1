// The process-wide Talk server address and home page.
#include "talk/talk_process.h"

#include <utility>

namespace tarvik::talk {

namespace {
TTalkServerAddress g_address;
std::string& HomePageSlot() {
    static std::string* home = new std::string;  // never destroyed: read until the process ends
    return *home;
}
}  // namespace

void SetTalkServerAddress(const TTalkServerAddress& address) { g_address = address; }
const TTalkServerAddress& TalkServerAddress() { return g_address; }
uint32_t RequestNode() { return g_address.RequestNode; }
uint16_t CommandNode() { return g_address.CommandNode; }
uint8_t ServerDomain() { return g_address.ServerDomain; }

void SetHomePage(std::string home_page) { HomePageSlot() = std::move(home_page); }
const std::string& HomePage() { return HomePageSlot(); }

}  // namespace tarvik::talk
