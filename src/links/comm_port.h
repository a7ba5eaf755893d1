// TCommPort: one serial port with event-driven reception on a thread manager's thread. The
// receiver sees the bytes in order, in pieces of at most `Wanted` bytes, and may pause.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/serial_line.h"

namespace tarvik::runtime {
class TThreadManager;
class TThreadClient;
}  // namespace tarvik::runtime

namespace tarvik::links {

class TCommPort {
public:
    // The piece just read, and the receiver's requests for the next one.
    using ReceiveCallback =
        std::function<void(const uint8_t* data, size_t size, uint8_t& wanted, bool& paused)>;

    TCommPort();
    virtual ~TCommPort();
    TCommPort(const TCommPort&) = delete;
    TCommPort& operator=(const TCommPort&) = delete;
    virtual const char* ClassName() const noexcept { return "TCommPort"; }

    void OpenPort(runtime::TThreadManager& manager);
    void ClosePort();
    bool IsOpen() const noexcept { return line_ != nullptr; }
    void Send(const std::string& bytes);
    void SendBuffer(const void* data, size_t size);
    void SetBreak(bool on);
    // Resumes reception paused by the receiver; safe from any thread, and from the receiver.
    void ContinueReceive();
    // Hands every byte that has arrived to the receiver now, on the caller's thread, then calls
    // `after` while no other reception can run. Nothing happens on a paused or closed port
    // except `after`.
    void ReceiveArrived(const std::function<void()>& after);
    // The other side closed the line; reception has stopped (reported once).
    bool HungUp() const;

    std::string PortName = "COM1";
    uint32_t BaudRate = 9600;
    uint8_t ByteSize = 8;
    uint8_t Parity = 0;
    uint8_t StopBits = 0;
    ReceiveCallback OnReceive;

protected:
    // Sets Wanted to 1 and hands the buffer to OnReceive.
    virtual void DoReceived();

    uint8_t receive_buffer_[255];
    size_t receive_length_ = 0;
    uint8_t wanted_ = 1;
    bool paused_ = false;

private:
    void DoReceive();

    std::unique_ptr<platform::SerialLine> line_;
    runtime::TThreadClient* client_ = nullptr;
    // One lock for receiving, pausing and resuming, so a resume can never fall between the
    // receiver's pause and the disarming of the wait. Recursive: a receiver may resume from
    // inside its own callback.
    mutable std::recursive_mutex receive_lock_;
    bool hung_up_ = false;
};

}  // namespace tarvik::links
