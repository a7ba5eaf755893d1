// TTalkServer: owns the ports and devices of the Talk link, its scheduler "TalkScheduler", its
// thread manager "TalkServer", the request queue served by twelve actors and the command queue
// served by the command task ("OpenDevice", "CloseDevice").
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "links/port_driver.h"
#include "links/server/talk_device.h"
#include "runtime/message_text.h"

namespace tarvik::runtime {
class TMxQueue;
class TMxScheduler;
class TMxTask;
class TThreadManager;
}  // namespace tarvik::runtime

namespace tarvik::links {

class TServerActor;

class TTalkServer {
public:
    static constexpr int kActorCount = 12;

    // Needs the runtime's message pool and dispatcher.
    TTalkServer();
    ~TTalkServer();
    TTalkServer(const TTalkServer&) = delete;
    TTalkServer& operator=(const TTalkServer&) = delete;

    // Set up before requests arrive, on the thread that created the server.
    bool AddPort(const std::string& name, std::unique_ptr<TPortDriver> driver);
    bool SetPortBaudRate(const std::string& name, uint32_t rate);
    size_t PortCount() const noexcept { return ports_.size(); }
    const std::string& PortName(size_t i) const { return ports_.at(i).first; }
    std::string PortTypeName(const std::string& name) const;
    // Devices trace through debug channel 1 (opened by the server when a debug manager exists);
    // this replaces that writer, for devices opened afterwards.
    void SetTrace(TraceCallback trace) { trace_ = std::move(trace); }

    // Talk scheduler thread only (the command task calls them).
    uint32_t OpenDevice(const std::string& name, uint32_t index, uint8_t kind, uint8_t source_domain,
                        uint16_t source_node);
    void CloseDevice(uint32_t index);

    runtime::TMxQueue& RequestQueue() noexcept { return *request_queue_; }
    runtime::TMxQueue& CommandQueue() noexcept { return *command_queue_; }
    runtime::TMxScheduler& Scheduler() noexcept { return *scheduler_; }

private:
    TPortDriver* FindPort(const std::string& name) const;
    void CommandStep(runtime::TMxTask& task);

    std::unique_ptr<runtime::TMxScheduler> scheduler_;
    std::unique_ptr<runtime::TThreadManager> thread_manager_;
    std::vector<std::pair<std::string, std::unique_ptr<TPortDriver>>> ports_;
    TTalkDeviceList devices_;
    std::unique_ptr<runtime::TMxQueue> request_queue_;
    std::vector<std::unique_ptr<TServerActor>> actors_;
    runtime::TMessageReader reader_;
    runtime::TMessageWriter writer_;
    std::unique_ptr<runtime::TMxQueue> command_queue_;
    std::unique_ptr<runtime::TMxTask> command_task_;
    TraceCallback trace_;
};

}  // namespace tarvik::links
