// The Talk server: creation order, ports, OpenDevice/CloseDevice and the command task.
#include "links/server/talk_server.h"

#include <charconv>
#include <mutex>

#include "debuglog/debug_manager.h"
#include "links/server/request_line.h"
#include "links/server/server_actor.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime/scheduler.h"
#include "runtime/task.h"
#include "runtime/thread_manager.h"

namespace tarvik::links {

namespace {

// Channel 1's writer as the debug manager hands it over; shared, since the manager may hand it
// over again while devices on the Talk scheduler write through it.
struct TraceChannel {
    std::mutex lock;
    debuglog::TDebugWriter writer;
    bool open = false;
};

}  // namespace

TTalkServer::TTalkServer() {
    if (debuglog::TDebugManager* manager = debuglog::CurrentDebugManager()) {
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
    scheduler_ = std::make_unique<runtime::TMxScheduler>("TalkScheduler");
    thread_manager_ = std::make_unique<runtime::TThreadManager>("TalkServer");
    request_queue_ = std::make_unique<runtime::TMxQueue>();
    request_queue_->LogOn(0);
    for (int i = 0; i < kActorCount; ++i)
        actors_.push_back(std::make_unique<TServerActor>(*scheduler_, *request_queue_, devices_));
    command_queue_ = std::make_unique<runtime::TMxQueue>();
    command_queue_->LogOn(0);
    command_task_ = std::make_unique<runtime::TMxTask>(*scheduler_);
    command_task_->OnExecute = [this](runtime::TMxTask& t) { CommandStep(t); };
    command_task_->Start();
}

TTalkServer::~TTalkServer() {
    // No step runs after this; everything below is torn down on this thread.
    scheduler_->Shutdown();
    command_task_->Stop();
    actors_.clear();
    devices_.Clear();
    ports_.clear();
    reader_.ReleaseMessage();
    command_queue_.reset();
    request_queue_.reset();
    thread_manager_.reset();
}

bool TTalkServer::AddPort(const std::string& name, std::unique_ptr<TPortDriver> driver) {
    if (FindPort(name)) return false;
    ports_.emplace_back(name, std::move(driver));
    return true;
}

TPortDriver* TTalkServer::FindPort(const std::string& name) const {
    for (const auto& [port, driver] : ports_)
        if (port == name) return driver.get();
    return nullptr;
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
        if (name == "CAN") {
            driver = FindPort("CAN");
            if (!driver) throw Exception(Format("TalkServer: port %s is unknown", name));
        } else {
            if (devices_.FindByName(name)) throw Exception(Format("TalkServer: port %s is occupied", name));
            slot = 0;
            size_t colon = name.find(':');
            if (colon != std::string::npos) {
                port = name.substr(0, colon);
                std::string number = name.substr(colon + 1);
                auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), slot);
                if (number.empty() || ec != std::errc() || end != number.data() + number.size())
                    throw Exception(Format("TalkServer: index %s at port '%s' is out of range", number, port));
            }
            driver = FindPort(port);
            if (!driver) throw Exception(Format("TalkServer: port %s is unknown", port));
        }
        if (slot >= driver->SlotCount())
            throw Exception(Format("TalkServer: index %d at port '%s' is out of range", slot, port));
        if (!driver->IsOpen()) {
            driver->OnTrace = trace_;
            driver->Open(*scheduler_, *thread_manager_);
        }
        if (!driver->IsOpen()) throw Exception(Format("Port %s could not be opened!", port));
        if (name != "CAN") driver->PortName = port;
        auto device = std::make_shared<TTalkDevice>(name, *request_queue_, slot, *driver);
        // A slot held by another device: refused instead of a device that can never send.
        if (device->AttachStatus() != 0)
            throw Exception(Format("TalkServer: index %d at port '%s' is already attached", slot, port));
        device->SetListener(source_node, source_domain, kind);
        device->OnTrace = trace_;
        devices_.Add(device);
        return device->Index;
    } catch (const Exception& e) {
        throw Exception(e.Message());
    }
}

void TTalkServer::CloseDevice(uint32_t index) {
    std::shared_ptr<TTalkDevice> device = devices_.Get(index);
    if (!device) return;
    // Out of the list at once; the last actor holding it frees it, and waiters find it closed.
    devices_.Remove(*device);
    device->Closed = true;
    device->ReleaseWaiters();
}

void TTalkServer::CommandStep(runtime::TMxTask& task) {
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
                if (!reader_.GetParameter(name) || !reader_.GetParameter(index_text) ||
                    !reader_.GetParameter(kind_text) || !ParseHexField(index_text, value) ||
                    !ParseHexField(kind_text, kind) || kind > 0xFF)
                    throw Exception("TalkServer: malformed OpenDevice request");
                uint32_t device = OpenDevice(name, value, static_cast<uint8_t>(kind), request->SourceDomain,
                                             request->SourceNode);
                writer_.PutParameter("OK");
                writer_.PutParameter(std::to_string(device));
            } else if (command == "CloseDevice") {
                if (!reader_.GetParameter(index_text) || !ParseHexField(index_text, value))
                    throw Exception("TalkServer: malformed CloseDevice request");
                CloseDevice(value);
                writer_.PutParameter("OK");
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
        try {
            command_queue_->SendMessage(answer);
        } catch (const Exception& e) {
            platform::ReportInternalError(std::string("TTalkServer: ") + e.what());
        }
    }
    task.WaitFor(*command_queue_, runtime::kNoTimeout);
}

}  // namespace tarvik::links
