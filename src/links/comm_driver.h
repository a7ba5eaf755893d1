// TCommDriver: a receive engine over its own TCommPort with stop conditions (a byte count, or a
// stop byte), and TCommPortManager, whose one thread manager serves every such driver.
//
// Its user is the script class for raw serial ports ("Comm"): scripts talk to instruments that
// are no controllers through it. The Talk drivers (RS232, gateway, CAN) do not use it; they run
// their own framing on a TCommPort or their adapter's line.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "links/comm_port.h"

namespace tarvik::runtime {
class TThreadManager;
}

namespace tarvik::links {

class TCommDriver {
public:
    using CompleteCallback = std::function<void(TCommDriver&)>;

    // Raises "Internal Error: ThreadManager not assigned" without a manager.
    explicit TCommDriver(runtime::TThreadManager* manager);
    virtual ~TCommDriver();
    virtual const char* ClassName() const noexcept { return "TCommDriver"; }

    void Open();
    void Close();
    bool IsOpen() const noexcept { return port_.IsOpen(); }
    void SetPortName(const std::string& name);
    void SetBaudRate(uint32_t rate);
    const std::string& PortName() const noexcept { return port_.PortName; }

    // Requests end on the thread manager's thread, or on the caller's when they end at once.
    // Every request starts with the pending byte, if any: a byte that arrived between two
    // requests belongs to the next one, whatever kind it is. Without a buffer (nullptr) the
    // bytes are counted and dropped.
    void ReceiveUntil(uint8_t* buffer, uint8_t stop_char, uint32_t max_count);
    void ReceiveCount(uint8_t* buffer, uint32_t count);
    void Discard();
    void SendBuffer(const void* data, size_t size);
    void SetBreak(bool on) { port_.SetBreak(on); }

    CompleteCallback OnComplete;
    // Results of the request that ended last.
    bool Done() const;
    uint32_t Received() const;
    uint8_t StopValue() const;

private:
    void OnBytes(const uint8_t* data, size_t size, uint8_t& wanted, bool& paused);
    void StartRequest(uint8_t mode, uint8_t* buffer, uint32_t max_count, uint8_t stop_char,
                      bool use_pending);
    // Consumes the pending byte into the active request; true when the request ended.
    bool ConsumePending();
    void EndRequest(uint8_t stop_value);

    TCommPort port_;
    runtime::TThreadManager* manager_;
    // Guards the request fields; recursive, since OnComplete may start the next request.
    mutable std::recursive_mutex lock_;
    uint8_t* dest_ = nullptr;
    uint32_t received_ = 0;
    uint32_t max_count_ = 0;
    bool storing_ = false;
    bool done_ = true;
    bool pending_ = false;
    uint8_t last_byte_ = 0;
    uint8_t stop_mode_ = 0;  // 0 none (discard), 1 stop byte, 3 byte count
    uint8_t stop_char_ = 0;
    uint8_t stop_value_ = 0;
};

class TCommPortManager {
public:
    TCommPortManager();
    ~TCommPortManager();
    std::unique_ptr<TCommDriver> NewDriver();
    runtime::TThreadManager& Manager() noexcept { return *manager_; }

private:
    std::unique_ptr<runtime::TThreadManager> manager_;
};

}  // namespace tarvik::links
