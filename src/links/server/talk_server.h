// TTalkServer: owns the ports and devices of the Talk link, its scheduler "TalkScheduler", its
// thread manager "TalkServer", the request queue served by twelve actors and the command queue
// served by the command task ("OpenDevice", "CloseDevice").
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "links/link_status.h"
#include "links/port_driver.h"
#include "links/server/talk_device.h"
#include "runtime/message_text.h"

namespace tarvik::runtime {
class TMxMessage;
class TMxQueue;
class TMxScheduler;
class TMxTask;
class TThreadManager;
}  // namespace tarvik::runtime

namespace tarvik::links {

class TServerActor;

// Where requesters find the server: its request queue and command queue nodes, and the domain
// to address them in (0 in this process; a client of a remote server uses kRemoteTalkDomain).
struct TalkServerAddress {
    uint16_t request_node = 0;
    uint16_t command_node = 0;
    uint8_t domain = 0;
};
constexpr uint8_t kLocalTalkDomain = 0;
constexpr uint8_t kRemoteTalkDomain = 22;

// The address of the server of this process, while one exists. Any thread.
std::optional<TalkServerAddress> CurrentTalkServerAddress();

class TTalkServer {
public:
    static constexpr int kActorCount = 12;
    static constexpr uint32_t kDefaultTalkBaudRate = 38400;

    // Needs the runtime's message pool and dispatcher.
    TTalkServer();
    ~TTalkServer();
    TTalkServer(const TTalkServer&) = delete;
    TTalkServer& operator=(const TTalkServer&) = delete;

    // The port table; any thread (the Talk thread adds a port for a device path on first use).
    bool AddPort(const std::string& name, std::unique_ptr<TPortDriver> driver);
    // "COM1".."COM8" as RS232 drivers at `baud`, which also becomes the Talk baud rate.
    void AddSerialPorts(uint32_t baud);
    // Used by ports added for a device path; kDefaultTalkBaudRate until set.
    void SetTalkBaudRate(uint32_t baud) { talk_baud_rate_.store(baud, std::memory_order_relaxed); }
    bool SetPortBaudRate(const std::string& name, uint32_t rate);
    // How long an actor waits for a controller's answer: kResponseTimeMs unless a slow link (or a
    // test that waits out silent controllers) asks otherwise. Any thread; later sends use it.
    void SetResponseTime(int32_t ms) { response_time_ms_.store(ms, std::memory_order_relaxed); }
    int32_t ResponseTime() const { return response_time_ms_.load(std::memory_order_relaxed); }
    size_t PortCount() const;
    std::string PortName(size_t i) const;
    std::string PortTypeName(const std::string& name) const;
    // Devices trace through debug channel 1 (opened by the server when a debug manager exists);
    // this replaces that writer, for devices opened afterwards.
    void SetTrace(TraceCallback trace) { trace_ = std::move(trace); }

    // Talk scheduler thread only (the command task calls them). A name that is no registered
    // port but a device path ("/dev/ttyUSB0") gets an RS232 driver at the Talk baud rate.
    uint32_t OpenDevice(const std::string& name, uint32_t index, uint8_t kind, uint8_t source_domain,
                        uint16_t source_node);
    // Takes the device out of the list and wakes whoever waits for it; `on_freed` runs once its
    // port is free (at once, or when the last actor holding it lets go). An unknown index is
    // freed already.
    void CloseDevice(uint32_t index, std::function<void()> on_freed = nullptr);

    runtime::TMxQueue& RequestQueue() noexcept { return *request_queue_; }
    runtime::TMxQueue& CommandQueue() noexcept { return *command_queue_; }
    runtime::TMxScheduler& Scheduler() noexcept { return *scheduler_; }

private:
    TPortDriver* FindPort(const std::string& name) const;
    void CommandStep(runtime::TMxTask& task);
    void SendAnswer(runtime::TMxMessage* answer);

    std::unique_ptr<runtime::TMxScheduler> scheduler_;
    std::unique_ptr<runtime::TThreadManager> thread_manager_;
    mutable std::mutex ports_lock_;
    // Drivers stay until the server goes, so a driver found under the lock may be used after it.
    std::vector<std::pair<std::string, std::unique_ptr<TPortDriver>>> ports_;
    std::atomic<uint32_t> talk_baud_rate_{kDefaultTalkBaudRate};
    std::atomic<int32_t> response_time_ms_{kResponseTimeMs};
    bool stopping_ = false;  // answers of devices freed at teardown are dropped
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
