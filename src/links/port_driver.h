// TPortDriver: carries telegrams over one physical port for up to SlotCount devices.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tarvik::runtime {
class TMxScheduler;
class TThreadManager;
}  // namespace tarvik::runtime

namespace tarvik::links {

using Telegram = std::string;  // 1 to 255 bytes
// `late`: the frame was already arriving when the slot's last request went out, so it cannot be
// that request's answer.
using ReceiveSlot = std::function<void(const Telegram&, bool late)>;
// A line for debug channel 1: (code, text). Codes 0, 1, 2 are the info, warning and error
// levels; 256 + command byte a sent telegram, 512 + command byte a received one.
using TraceCallback = std::function<void(uint32_t code, const std::string& text)>;
constexpr uint32_t kTraceWarning = 1;

class TPortDriver {
public:
    explicit TPortDriver(uint32_t slot_count, std::string type_name = "Generic");
    virtual ~TPortDriver() = default;  // descendants close in their own destructors
    TPortDriver(const TPortDriver&) = delete;
    TPortDriver& operator=(const TPortDriver&) = delete;

    virtual void Open(runtime::TMxScheduler& scheduler, runtime::TThreadManager& manager);
    virtual void Close();
    // Detaches with an empty callback.
    virtual uint8_t Attach(uint32_t index, ReceiveSlot receive);
    virtual uint8_t SendFrame(uint32_t index, const Telegram& telegram) = 0;
    // Only drivers with a baud rate use it, at their next Open; safe from any thread.
    virtual void SetBaudRate(uint32_t) {}

    // Before a request goes out: delivers every frame that has arrived, and marks the one still
    // being read as late, so that nothing sent ahead of the request is taken for its answer.
    // Scheduler thread.
    virtual void SettleReceive() {}

    uint8_t Send(uint32_t index, const Telegram& telegram);
    void Deliver(uint32_t index, const Telegram& telegram, bool late = false);

    bool IsOpen() const noexcept { return is_open_; }
    uint32_t SlotCount() const noexcept { return slot_count_; }
    const std::string& TypeName() const noexcept { return type_name_; }
    std::string PortName;
    // Set by the server before Open; called on the driver's threads (the port's included).
    TraceCallback OnTrace;

protected:
    runtime::TMxScheduler* scheduler_ = nullptr;
    runtime::TThreadManager* thread_manager_ = nullptr;

private:
    const std::string type_name_;
    const uint32_t slot_count_;
    bool is_open_ = false;
    std::vector<ReceiveSlot> receive_slots_;
};

}  // namespace tarvik::links
