// TBasicTalkService, registered as "TalkService": the Talk service with the device's pattern
// instances, each bound to it. The main header of the Talk library (tarvik_talk).
//
// The library holds the telegram patterns, the actors and the Talk client, the device actor and
// the Talk service. It links tarvik_devices (the service framework), tarvik_runtime (tasks,
// queues and messages), tarvik_debuglog and the link status codes; it never touches a port: the
// Talk server is reached only through messages addressed with the process-wide server address.
// Invariant: everything here runs on the main scheduler's thread, and no answer the server or a
// controller sends makes a step raise past its boundary or leaves a caller waiting.
#pragma once

#include <memory>

#include "talk/talk_patterns.h"
#include "talk/talk_service.h"

namespace tarvik::devices {
class TDeviceManager;
}

namespace tarvik::talk {

class TBasicTalkService final : public TTalkService {
public:
    TBasicTalkService(devices::TDevice& device, script::TSLDictionary& profile);
    const char* ClassName() const override { return "TBasicTalkService"; }

    TLoginPattern& Login() noexcept { return login_; }
    TSimplePattern& Logout() noexcept { return logout_; }
    TGetStatusPattern& GetStatus() noexcept { return status_; }
    TGetWordPattern& ReadWord() noexcept { return read_word_; }
    TSetWordPattern& WriteWord() noexcept { return write_word_; }
    TSetWordPattern& WriteFlashWord() noexcept { return write_flash_word_; }
    TSetBitPattern& SetBits() noexcept { return set_bits_; }
    TSimplePattern& StartProgram() noexcept { return start_; }
    TAddrActionPattern& OldStartProgram() noexcept { return start_at_; }
    TSimplePattern& StopProgram() noexcept { return stop_; }
    TSimplePattern& ResetDevice() noexcept { return reset_; }
    TAddrActionPattern& EraseFlash() noexcept { return erase_; }
    TFindInfoPattern& FindInfo() noexcept { return find_info_; }
    TGetBlockPattern& ReadBlock() noexcept { return read_block_; }
    TSetBlockPattern& WriteBlock() noexcept { return write_block_; }
    TSetBlockPattern& WriteFlashBlock() noexcept { return write_flash_block_; }
    TCopyBlockPattern& CopyRamToFlash() noexcept { return copy_; }
    TGetStringPattern& ReadString() noexcept { return read_string_; }
    TSetStringPattern& WriteString() noexcept { return write_string_; }
    TCustomPattern& GetParWithUPID() noexcept { return get_upid_; }
    TCustomPattern& SetParWithUPID() noexcept { return set_upid_; }
    TInstancePattern& ClearInstancePar() noexcept { return clear_instance_; }
    TInstancePattern& UpdateUPIDList() noexcept { return update_upid_list_; }
    TInstancePattern& SetInstanceDefPar() noexcept { return set_instance_default_; }
    TInstancePattern& ClearInstanceAll() noexcept { return clear_instance_all_; }
    TInstancePattern& GetInstanceTreeName() noexcept { return instance_tree_name_; }

private:
    TLoginPattern login_{this, 0x01};
    TSimplePattern logout_{this, 0x02};
    TGetStatusPattern status_{this, 0x03};
    TGetWordPattern read_word_{this, 0x10};
    TSetWordPattern write_word_{this, 0x11};
    TSetWordPattern write_flash_word_{this, 0x12};
    TSetBitPattern set_bits_{this, 0x13};
    TSimplePattern start_{this, 0x20};
    TAddrActionPattern start_at_{this, 0x20};
    TSimplePattern stop_{this, 0x21};
    TSimplePattern reset_{this, 0x22};
    TAddrActionPattern erase_{this, 0x23};
    TFindInfoPattern find_info_{this, 0x25};
    TGetBlockPattern read_block_{this, 0x30};
    TSetBlockPattern write_block_{this, 0x31};
    TSetBlockPattern write_flash_block_{this, 0x32};
    TCopyBlockPattern copy_{this, 0x33};
    TGetStringPattern read_string_{this, 0x34};
    TSetStringPattern write_string_{this, 0x35};
    TCustomPattern get_upid_{this, 0x88};
    TCustomPattern set_upid_{this, 0x89};
    TInstancePattern clear_instance_{this, 0x89, 6};
    TInstancePattern update_upid_list_{this, 0x89, 7};
    TInstancePattern set_instance_default_{this, 0x89, 8};
    TInstancePattern clear_instance_all_{this, 0x89, 9};
    TInstancePattern instance_tree_name_{this, 0x88, 16};
};

// Registers "TalkService". The start-up calls it before devices are created.
void RegisterTalkServices(devices::TDeviceManager& manager);
// The device's "TalkService", or nullptr.
TBasicTalkService* FindTalkService(const devices::TDevice& device);
// True for an online device whose Talk service holds the connection: the controller can be asked.
bool TalksToController(const devices::TDevice& device);

}  // namespace tarvik::talk
