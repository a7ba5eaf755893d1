// TServerActor: takes request messages from the server's shared queue and carries each line's
// telegram to its device: lock the device, send, await the echoed command byte, answer.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "links/port_driver.h"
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
    TServerActor(runtime::TMxScheduler& scheduler, runtime::TMxQueue& request_queue, TTalkDeviceList& devices);
    ~TServerActor();
    TServerActor(const TServerActor&) = delete;
    TServerActor& operator=(const TServerActor&) = delete;
    int State() const noexcept { return state_; }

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

    int state_ = 0;  // 0 idle, 1 finish, 2 next command, 3 transmit, 4 response, 5 answer
    runtime::TMxQueue& request_queue_;
    TTalkDeviceList& devices_;
    runtime::TMessageReader reader_;
    runtime::TMessageWriter writer_;
    std::unique_ptr<runtime::TMxQueue> response_queue_;
    std::shared_ptr<TTalkDevice> device_;
    // Its own flag: command byte 0 is a service like any other.
    bool service_assigned_ = false;
    std::string command_;  // the line's command, echoed in the answer
    uint32_t device_index_ = 0;
    uint8_t service_id_ = 0;
    uint8_t status_ = 0;
    Telegram telegram_;
    std::unique_ptr<runtime::TMxTask> task_;
};

}  // namespace tarvik::links
