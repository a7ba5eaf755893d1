// TTalkService: a device's connection to the Talk server. It opens the device at the server,
// reads the controller's firmware text, checks the user's password, logs in and learns the
// device geometry the patterns need; it passes unsolicited frames to its listeners. Two tasks on
// the main scheduler drive it: the connection steps (0 to 13) and the reader of the server's
// answers, which arrive in the service's own queue.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devices/device_service.h"
#include "runtime/message_text.h"
#include "runtime/queue.h"
#include "runtime/task.h"
#include "runtime/task_control.h"
#include "talk/talk_lines.h"
#include "talk/talk_pattern.h"

namespace tarvik::talk {

class TTalkService;

// Receives the unsolicited frames whose command byte is `Command`.
class TTalkListener {
public:
    using FrameEvent = std::function<void(const Telegram& frame)>;

    explicit TTalkListener(uint8_t command, FrameEvent on_frame = {}) : Command(command), OnFrame(std::move(on_frame)) {}
    ~TTalkListener() { Detach(); }
    TTalkListener(const TTalkListener&) = delete;
    TTalkListener& operator=(const TTalkListener&) = delete;

    // Leaves a previous service first.
    void Attach(TTalkService& service);
    void Detach();
    TTalkService* Service() const noexcept { return service_; }

    uint8_t Command;
    FrameEvent OnFrame;

private:
    friend class TTalkService;
    TTalkService* service_ = nullptr;
};

// How the last request of the connection steps ended.
enum class TTalkAnswer : uint8_t { None = 0, Success = 1, Failure = 2 };

class TTalkService : public devices::TDeviceService {
public:
    TTalkService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TTalkService() override;

    const char* ClassName() const override { return "TTalkService"; }

    void Initialize() override;
    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override;
    void GetInfo(const std::string& name, std::string& value, bool& handled) override;
    void ChangeToOffline(bool& pending) override;

    void AddListener(TTalkListener& listener);
    void RemoveListener(TTalkListener& listener);

    // Its number in the process (never reused); records name their service by it.
    uint32_t Number() const noexcept { return number_; }
    TTalkGeometry Geometry() const noexcept { return {addr_size_, data_size_, addr_increment_, max_telegram_, online_}; }

    bool Connected() const noexcept { return connected_; }
    bool Online() const noexcept { return online_; }
    uint32_t DeviceIndex() const noexcept { return device_index_; }
    const std::string& PortName() const noexcept { return port_name_; }
    uint32_t MacId() const noexcept { return mac_id_; }
    uint32_t RequestNode() const noexcept { return request_node_; }
    uint16_t CommandNode() const noexcept { return command_node_; }
    uint8_t ServerDomain() const noexcept { return server_domain_; }
    const std::string& LoginData() const noexcept { return login_data_; }
    const std::string& Password() const noexcept { return password_; }
    const std::string& FirmwareText() const noexcept { return firmware_text_; }
    uint8_t InfoByte() const noexcept { return info_byte_; }
    const std::array<uint16_t, 4>& Words() const noexcept { return words_; }
    uint16_t DeviceType() const noexcept { return words_[1]; }
    uint32_t FlashBaseAddr() const noexcept { return flash_base_addr_; }
    const std::string& DeviceName() const noexcept { return device_name_; }
    uint8_t Step() const noexcept { return step_; }
    TTalkAnswer Answer() const noexcept { return answer_; }
    // Why the last connection failed; shown to the user and logged when it did.
    const std::string& ErrorText() const noexcept { return error_text_; }
    size_t ListenerCount() const noexcept { return listeners_.size(); }

private:
    void ConnectStep(runtime::TMxTask& task);
    void RunStep();
    void ReaderStep(runtime::TMxTask& task);
    void HandleAnswer(runtime::TMxMessage& message);
    void HandleTelegramAnswer(runtime::TMxMessage& message);
    void HandleUnsolicited(const runtime::TMxMessage& message);
    void StoreByStep(const Telegram& response);
    // Sends a command to the server's command queue, or one of the service's own telegrams to
    // its request queue; clears Answer.
    void SendCommand(const std::vector<std::string>& fields, uint8_t kind);
    void SendOwnTelegram(const Telegram& telegram, uint8_t kind);
    void Send(runtime::TMxMessage* message, uint16_t node, uint8_t kind);
    void Wait() { connect_signal_.SetState(false); }
    void Fail(std::string text);
    bool TakeLoginData();
    bool TakeGeometry(uint8_t addr_size, uint8_t data_size, uint8_t addr_increment, uint8_t max_telegram);
    std::string UserName() const;

    uint32_t number_;
    std::string password_, firmware_text_;
    bool connected_ = false;
    bool online_ = false;
    uint32_t device_index_ = 0;
    std::string port_name_;
    uint32_t mac_id_ = 0;
    uint16_t command_node_ = 0;
    uint32_t request_node_ = 0;
    uint8_t server_domain_ = 0;
    std::string login_data_;
    uint8_t info_byte_ = 0, data_size_ = 0, addr_size_ = 0, addr_increment_ = 0, max_telegram_ = 0;
    std::array<uint16_t, 4> words_{};
    uint32_t flash_base_addr_ = 0;
    std::string device_name_;
    std::vector<TTalkListener*> listeners_;
    uint8_t step_ = 0;
    TTalkAnswer answer_ = TTalkAnswer::None;
    std::string error_text_;
    uint8_t own_command_ = 0;  // byte 0 of the service's last own telegram
    runtime::TMessageWriter writer_;
    runtime::TMessageReader reader_;
    runtime::TMxQueue queue_;
    runtime::TMxSignal connect_signal_;
    // Last: they stop before what their steps use goes.
    runtime::TMxTask reader_task_;
    runtime::TMxTask connect_task_;
};

// The service with that number, or nullptr when it is gone (or never was).
TTalkService* TalkServiceById(uint32_t number) noexcept;

}  // namespace tarvik::talk
