// The RS232 Talk driver: glue between the frame reader, the comm port and the scheduler.
#include "links/rs/rs_driver.h"

#include "links/link_status.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime/task.h"

namespace tarvik::links {

TRsDriver::TRsDriver(int port_index, uint32_t baud_rate)
    : TRsDriver("COM" + std::to_string(port_index), baud_rate) {}

TRsDriver::TRsDriver(std::string port_name, uint32_t baud_rate)
    : TPortDriver(1), port_name_(std::move(port_name)), baud_rate_(baud_rate) {}

TRsDriver::~TRsDriver() { Close(); }

void TRsDriver::Open(runtime::TMxScheduler& scheduler, runtime::TThreadManager& manager) {
    if (IsOpen()) return;
    auto port = std::make_unique<TCommPort>();
    port->PortName = port_name_;
    port->BaudRate = baud_rate_;
    frame_queue_ = std::make_unique<runtime::TMxQueue>();
    runtime::TMxQueue* queue = frame_queue_.get();
    reader_ = std::make_unique<TRsFrameReader>([queue](const std::string& telegram) {
        runtime::TMxMessage* message = runtime::MxNewMessage();
        message->SetText(telegram);
        queue->PutMessage(message);
    });
    TRsFrameReader* reader = reader_.get();
    port->OnReceive = [reader](const uint8_t* data, size_t size, uint8_t& wanted, bool&) {
        reader->Receive(data, size, platform::Clock::Current().NowMs(), wanted);
    };
    try {
        port->OpenPort(manager);
    } catch (const Exception& e) {
        reader_.reset();
        frame_queue_.reset();
        throw Exception(e.Message());
    }
    port_ = std::move(port);
    TPortDriver::Open(scheduler, manager);
    task_ = std::make_unique<runtime::TMxTask>(scheduler);
    task_->OnExecute = [this](runtime::TMxTask& t) { DeliveryStep(t); };
    task_->SetPriority(3);
    task_->Start();
    task_->WaitFor(*frame_queue_, runtime::kNoTimeout);
}

void TRsDriver::DeliveryStep(runtime::TMxTask& task) {
    if (runtime::TMxMessage* message = frame_queue_->GetMessage()) {
        Telegram telegram = message->GetText();
        runtime::MxReleaseMessage(message);
        Deliver(0, telegram);
    }
    task.WaitFor(*frame_queue_, runtime::kNoTimeout);
}

void TRsDriver::Close() {
    // The port first: afterwards nothing puts frames into the queue.
    if (port_) port_->ClosePort();
    port_.reset();
    if (task_) task_->Stop();
    task_.reset();
    frame_queue_.reset();
    reader_.reset();
    TPortDriver::Close();
}

uint8_t TRsDriver::SendFrame(uint32_t, const Telegram& telegram) {
    if (telegram.empty() || telegram.size() > 255) return kMalformed;
    uint8_t sum = 0;
    for (char c : telegram) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
    const char header[3] = {static_cast<char>(0xA5), static_cast<char>(telegram.size()),
                            static_cast<char>(sum)};
    try {
        port_->Send(std::string(header, 3));
        port_->Send(telegram);
    } catch (const Exception&) {
        return kSendFailed;
    }
    return kStatusOk;
}

}  // namespace tarvik::links
