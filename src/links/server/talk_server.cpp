// The Talk server: creation order, ports, OpenDevice/CloseDevice and the command task.
#include "links/server/talk_server.h"

#include <charconv>
#include <mutex>

#include "debuglog/debug_manager.h"
#include "links/rs/rs_driver.h"
#include "links/server/request_line.h"
#include "links/server/server_actor.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "runtime/message.h"
#include "runtime/message_node.h"
#include "runtime/queue.h"
#include "runtime/scheduler.h"
#include "runtime/task.h"
#include "runtime/thread_manager.h"

namespace tarvik::links {

namespace {

// Channel 1's writer as the debug manager hands it over; shared, since the manager may hand it
// over again while devices on the Talk scheduler write through it.
struct TraceChannel {
    // The lock guards the writer against a hand-over during a write. open stays false until the
    // manager delivers a writer, so traces before that are dropped.
    std::mutex lock;
    debuglog::TDebugWriter writer;
    bool open = false;
};

// This lock guards g_address, which any thread can read while the server constructor sets it or
// the destructor clears it.
std::mutex g_address_lock;
std::optional<TalkServerAddress> g_address;

}  // namespace

std::optional<TalkServerAddress> CurrentTalkServerAddress() {
    std::lock_guard guard(g_address_lock);
    // The caller gets a copy taken under the lock, which is empty while no server exists.
    return g_address;
}

TTalkServer::TTalkServer() {
    if (debuglog::TDebugManager* manager = debuglog::CurrentDebugManager()) {
        // The channel is held by shared pointer in both the registration and trace_, and in every
        // device's copy of trace_. It therefore outlives the server as long as any of them still
        // holds it.
        auto channel = std::make_shared<TraceChannel>();
        manager->Open(1);
        manager->Register(1, [channel](const debuglog::TDebugWriter& writer) {
            std::lock_guard guard(channel->lock);
            channel->writer = writer;
            channel->open = true;
        });
        trace_ = [channel](uint32_t code, const std::string& text) {
            std::lock_guard guard(channel->lock);
            if (channel->open) channel->writer(static_cast<uint16_t>(code), text);
        };
    }
    // The order matters: the actors are built from the scheduler, request queue and device list,
    // and the command task from the scheduler. The address is published last, once both queues
    // exist and their tasks are created.
    scheduler_ = std::make_unique<runtime::TMxScheduler>("TalkScheduler");
    thread_manager_ = std::make_unique<runtime::TThreadManager>("TalkServer");
    request_queue_ = std::make_unique<runtime::TMxQueue>();
    request_queue_->LogOn(0);
    for (int i = 0; i < kActorCount; ++i)
        actors_.push_back(std::make_unique<TServerActor>(*scheduler_, *request_queue_, devices_, response_time_ms_));
    command_queue_ = std::make_unique<runtime::TMxQueue>();
    command_queue_->LogOn(0);
    command_task_ = std::make_unique<runtime::TMxTask>(*scheduler_);
    command_task_->OnExecute = [this](runtime::TMxTask& t) { CommandStep(t); };
    command_task_->Start();
    std::lock_guard guard(g_address_lock);
    g_address = TalkServerAddress{request_queue_->Node()->Address(), command_queue_->Node()->Address(),
                                  kLocalTalkDomain};
}

TTalkServer::~TTalkServer() {
    {
        // The address is cleared first, so no requester looks up queues that are about to be torn
        // down.
        std::lock_guard guard(g_address_lock);
        g_address.reset();
    }
    // No step runs after this; everything below is torn down on this thread.
    scheduler_->Shutdown();
    // stopping_ is set before the devices go. The on_freed closures that run from their
    // destructors then release their answers instead of sending them through the command queue.
    stopping_ = true;
    command_task_->Stop();
    // Actors go first and drop their device references. Devices go next, and each one detaches
    // from and closes its port driver. The port drivers go only after that.
    actors_.clear();
    devices_.Clear();
    ports_.clear();
    // This releases any request message the command reader still holds.
    reader_.ReleaseMessage();
    command_queue_.reset();
    request_queue_.reset();
    thread_manager_.reset();
}

bool TTalkServer::AddPort(const std::string& name, std::unique_ptr<TPortDriver> driver) {
    std::lock_guard guard(ports_lock_);
    // A duplicate name returns false, and the port registered first stays.
    for (const auto& entry : ports_)
        if (entry.first == name) return false;
    ports_.emplace_back(name, std::move(driver));
    return true;
}

void TTalkServer::AddSerialPorts(uint32_t baud) {
    // The Talk baud rate is set before the ports are added. COM1 to COM8 get driver numbers 1 to
    // 8, and names already registered are skipped through AddPort's false.
    SetTalkBaudRate(baud);
    for (int i = 1; i <= 8; ++i) AddPort("COM" + std::to_string(i), std::make_unique<TRsDriver>(i, baud));
}

TPortDriver* TTalkServer::FindPort(const std::string& name) const {
    std::lock_guard guard(ports_lock_);
    for (const auto& [port, driver] : ports_)
        if (port == name) return driver.get();
    return nullptr;
}

size_t TTalkServer::PortCount() const {
    std::lock_guard guard(ports_lock_);
    return ports_.size();
}

std::string TTalkServer::PortName(size_t i) const {
    std::lock_guard guard(ports_lock_);
    // at throws std::out_of_range for an i that is not below PortCount.
    return ports_.at(i).first;
}

bool TTalkServer::SetPortBaudRate(const std::string& name, uint32_t rate) {
    TPortDriver* driver = FindPort(name);
    if (!driver) return false;
    driver->SetBaudRate(rate);
    return true;
}

std::string TTalkServer::PortTypeName(const std::string& name) const {
    TPortDriver* driver = FindPort(name);
    return driver ? driver->TypeName() : std::string();
}

uint32_t TTalkServer::OpenDevice(const std::string& name, uint32_t index, uint8_t kind,
                                 uint8_t source_domain, uint16_t source_node) {
    try {
        std::string port = name;
        uint32_t slot = index;
        TPortDriver* driver = nullptr;
        // For "CAN", index is the slot. Any other name uses slot 0 unless it ends in ":n". For
        // example, "COM3" gives port COM3 slot 0, and "COM3:2" gives slot 2.
        if (name == "CAN") {
            driver = FindPort("CAN");
            if (!driver) throw Exception(Format("TalkServer: port %s is unknown", name));
        } else {
            // The check compares full names, so a second "COM3" is refused while "COM3:1" and
            // "COM3:2" are both allowed. CAN devices all share the name "CAN" and are told apart
            // only by slot.
            if (devices_.FindByName(name)) throw Exception(Format("TalkServer: port %s is occupied", name));
            slot = 0;
            size_t colon = name.find(':');
            if (colon != std::string::npos) {
                port = name.substr(0, colon);
                std::string number = name.substr(colon + 1);
                // The whole text after the colon must be decimal digits that fit in 32 bits. For
                // example, "COM3:" and "COM3:2a" both throw.
                auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), slot);
                if (number.empty() || ec != std::errc() || end != number.data() + number.size())
                    throw Exception(Format("TalkServer: index %s at port '%s' is out of range", number, port));
            }
            driver = FindPort(port);
            if (!driver && !port.empty() && port[0] == '/') {
                // If another thread added the same path first, AddPort returns false and the
                // FindPort below finds that driver.
                AddPort(port, std::make_unique<TRsDriver>(port, talk_baud_rate_.load(std::memory_order_relaxed)));
                driver = FindPort(port);
            }
            if (!driver) throw Exception(Format("TalkServer: port %s is unknown", port));
        }
        if (slot >= driver->SlotCount())
            throw Exception(Format("TalkServer: index %d at port '%s' is out of range", slot, port));
        // A port is opened on first use and gets the server's current trace before opening.
        if (!driver->IsOpen()) {
            driver->OnTrace = trace_;
            driver->Open(*scheduler_, *thread_manager_);
        }
        // Open can fail without throwing, so the state is checked again.
        if (!driver->IsOpen()) throw Exception(Format("Port %s could not be opened!", port));
        if (name != "CAN") driver->PortName = port;
        // The device's constructor attaches the slot. If that is refused, the throw drops the only
        // reference, and the unattached device is destroyed without detaching anything.
        auto device = std::make_shared<TTalkDevice>(name, *request_queue_, slot, *driver);
        // A slot held by another device: refused instead of a device that can never send.
        if (device->AttachStatus() != 0)
            throw Exception(Format("TalkServer: index %d at port '%s' is already attached", slot, port));
        device->SetListener(source_node, source_domain, kind);
        device->OnTrace = trace_;
        devices_.Add(device);
        // The returned number is the device's position in the list, which CloseDevice takes back.
        return device->Index;
    } catch (const Exception& e) {
        throw Exception(e.Message());
    }
}

void TTalkServer::CloseDevice(uint32_t index, std::function<void()> on_freed) {
    std::shared_ptr<TTalkDevice> device = devices_.Get(index);
    if (!device) {
        // An unknown or already closed index calls on_freed at once.
        if (on_freed) on_freed();
        return;
    }
    // Out of the list at once; waiters and the holder find it closed, and the last of them frees
    // it (here, when nobody holds it).
    device->OnFreed = std::move(on_freed);
    devices_.Remove(*device);
    device->Closed = true;
    device->ReleaseWaiters();
}

// This can run from a device's destructor through OnFreed. Send errors are therefore reported
// here, because an exception escaping a destructor ends the program.
void TTalkServer::SendAnswer(runtime::TMxMessage* answer) {
    if (stopping_) {
        runtime::MxReleaseMessage(answer);
        return;
    }
    try {
        command_queue_->SendMessage(answer);
    } catch (const Exception& e) {
        platform::ReportInternalError(std::string("TTalkServer: ") + e.what());
    }
}

void TTalkServer::CommandStep(runtime::TMxTask& task) {
    // The answer repeats the command, or "?" when it is empty, and follows it with "OK" and the
    // values or with "ERROR" and a text.
    if (runtime::TMxMessage* request = command_queue_->GetMessage()) {
        reader_.SetMessage(request);
        std::string command;
        reader_.GetCommand(command);
        writer_.NewMessage();
        writer_.Message()->AnswerTo(*request);
        writer_.PutCommand(command.empty() ? std::string("?") : command);
        try {
            std::string name, index_text, kind_text;
            uint32_t value = 0, kind = 0;
            if (command == "OpenDevice") {
                // The parameters come in the order name, index, kind, with index and kind given as
                // hex text. A missing or unparsable one becomes an ERROR answer.
                if (!reader_.GetParameter(name) || !reader_.GetParameter(index_text) ||
                    !reader_.GetParameter(kind_text) || !ParseHexText(index_text, value) ||
                    !ParseHexText(kind_text, kind, 0xFF))
                    throw Exception("TalkServer: malformed OpenDevice request");
                // The requester's domain and node become the device's listener, so frames that
                // answer no current service go back to it.
                uint32_t device = OpenDevice(name, value, static_cast<uint8_t>(kind), request->SourceDomain,
                                             request->SourceNode);
                writer_.PutParameter("OK");
                writer_.PutParameter(std::to_string(device));
            } else if (command == "CloseDevice") {
                if (!reader_.GetParameter(index_text) || !ParseHexText(index_text, value))
                    throw Exception("TalkServer: malformed CloseDevice request");
                // Answered once the port is free, so that the requester may open it again at once.
                writer_.PutParameter("OK");
                // The answer is detached from the writer and owned by the closure, which sends or
                // releases it through SendAnswer once the device is freed.
                runtime::TMxMessage* answer = writer_.Message();
                writer_.SetMessage(nullptr);
                reader_.ReleaseMessage();
                CloseDevice(value, [this, answer] { SendAnswer(answer); });
                task.WaitFor(*command_queue_, runtime::kNoTimeout);
                // The normal send path below is skipped because the answer has already been handed
                // off.
                return;
            } else {
                writer_.PutParameter("ERROR");
                writer_.PutParameter("unknown command");
            }
        } catch (const std::exception& e) {
            writer_.PutParameter("ERROR");
            writer_.PutParameter(e.what());
        }
        reader_.ReleaseMessage();
        runtime::TMxMessage* answer = writer_.Message();
        writer_.SetMessage(nullptr);
        SendAnswer(answer);
    }
    // Each step handles at most one request and then waits on the command queue again.
    task.WaitFor(*command_queue_, runtime::kNoTimeout);
}

}  // namespace tarvik::links
