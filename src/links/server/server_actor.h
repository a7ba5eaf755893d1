// TServerActor: takes request messages from the server's shared queue and carries each line's
// telegram to its device: lock the device, send, await the echoed command byte, answer.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "links/port_driver.h"
#include "links/server/request_line.h"
#include "runtime/message_text.h"

namespace tarvik::runtime {
class TMxQueue;
class TMxScheduler;
class TMxTask;
}  // namespace tarvik::runtime

namespace tarvik::links {

class TTalkDevice;
class TTalkDeviceList;

class TServerActor {
public:
    // One request message: Idle -> NextCommand -> (Transmit -> Response -> Answer -> NextCommand)*
    // -> Finish -> Idle. A malformed or unservable line goes from NextCommand to Answer.
    enum class ActorState : uint8_t {
        Idle = 0,         // wait for a request message
        Finish = 1,       // send the answer message
        NextCommand = 2,  // read the next line and wait for its device's access lock
        Transmit = 3,     // assign the service and send the telegram
        Response = 4,     // take the response (a "still working" one extends the wait)
        Answer = 5,       // write the line's answer and let go of the device
    };

    // `response_time_ms` is the server's, read at each send.
    TServerActor(runtime::TMxScheduler& scheduler, runtime::TMxQueue& request_queue, TTalkDeviceList& devices,
                 const std::atomic<int32_t>& response_time_ms);
    ~TServerActor();
    TServerActor(const TServerActor&) = delete;
    TServerActor& operator=(const TServerActor&) = delete;
    ActorState State() const noexcept { return state_; }

private:
    void Step(runtime::TMxTask& task);
    void RunState(runtime::TMxTask& task);
    void Idle(runtime::TMxTask& task);
    void NextCommand(runtime::TMxTask& task);
    void Transmit(runtime::TMxTask& task);
    void Response(runtime::TMxTask& task);
    void Answer(runtime::TMxTask& task);
    void Finish();
    void ReleaseHeld(runtime::TMxTask& task);
    void DropStaleResponses();

    ActorState state_ = ActorState::Idle;
    runtime::TMxQueue& request_queue_;
    TTalkDeviceList& devices_;
    const std::atomic<int32_t>& response_time_ms_;
    runtime::TMessageReader reader_;
    runtime::TMessageWriter writer_;
    std::unique_ptr<runtime::TMxQueue> response_queue_;
    std::shared_ptr<TTalkDevice> device_;
    // Its own flag: command byte 0 is a service like any other.
    bool service_assigned_ = false;
    RequestLine line_;
    uint8_t service_id_ = 0;
    uint8_t status_ = 0;
    Telegram response_;
    std::unique_ptr<runtime::TMxTask> task_;
};

}  // namespace tarvik::links
