// The RS232 Talk driver: glue between the framing, the comm port and the scheduler.
#include "links/rs/rs_driver.h"

#include "links/link_status.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime/task.h"

namespace tarvik::links {

namespace {
// The frame queue's mark for a frame that was already arriving when a request went out.
constexpr uint8_t kLateFrame = 1;
}  // namespace

TRsDriver::TRsDriver(int port_index, uint32_t baud_rate)
    : TRsDriver("COM" + std::to_string(port_index), baud_rate) {}

TRsDriver::TRsDriver(std::string port_name, uint32_t baud_rate)
    : TPortDriver(1), port_name_(std::move(port_name)), baud_rate_(baud_rate) {}

TRsDriver::~TRsDriver() { Close(); }

void TRsDriver::Open(runtime::TMxScheduler& scheduler, runtime::TThreadManager& manager) {
    if (IsOpen()) return;
    auto port = std::make_unique<TCommPort>();
    port->PortName = port_name_;
    port->BaudRate = BaudRate();
    frame_queue_ = std::make_unique<runtime::TMxQueue>();
    runtime::TMxQueue* queue = frame_queue_.get();
    partial_is_late_ = false;
    reader_ = std::make_unique<TRsFrameReader>(
        [this, queue](const std::string& telegram) {
            runtime::TMxMessage* message = runtime::MxNewMessage();
            message->SetText(telegram);
            message->Kind = partial_is_late_ ? kLateFrame : 0;
            partial_is_late_ = false;
            queue->PutMessage(message);
        },
        kFrameGapMs, [this](TRsFrameReader::Drop why) { OnDropped(why); });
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

// Every frame that has arrived, in one step: frames that came together reach their receivers
// together, before any of them acts on the first.
void TRsDriver::DeliveryStep(runtime::TMxTask& task) {
    DeliverQueued();
    task.WaitFor(*frame_queue_, runtime::kNoTimeout);
}

void TRsDriver::DeliverQueued() {
    while (runtime::TMxMessage* message = frame_queue_->GetMessage()) {
        Telegram telegram = message->GetText();
        const bool late = message->Kind == kLateFrame;
        runtime::MxReleaseMessage(message);
        Deliver(0, telegram, late);
    }
}

// A controller may send a frame twice, or one of its own ahead of an answer, in one go: the
// copy is often still in the line's buffer, or half read, when the answer has been taken and the
// next request is due. Read it now, so it reaches its receiver before the request goes out.
void TRsDriver::SettleReceive() {
    if (!port_ || !frame_queue_) return;
    port_->ReceiveArrived([this] { partial_is_late_ = reader_->State() != TRsFrameReader::RxState::StartByte; });
    DeliverQueued();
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

// On the port's thread. A dropped frame is not silent: its requester will see no answer.
void TRsDriver::OnDropped(TRsFrameReader::Drop why) {
    partial_is_late_ = false;
    uint64_t count = bad_frames_.fetch_add(1, std::memory_order_relaxed) + 1;
    static const char* const kWhy[] = {"a bad checksum", "length 0", "a gap inside it"};
    if (OnTrace)
        OnTrace(kTraceWarning, Format("***WARNING: %s - Rx: frame with %s dropped (%d so far)", port_name_,
                                      kWhy[static_cast<int>(why)], count));
}

uint8_t TRsDriver::SendFrame(uint32_t, const Telegram& telegram) {
    if (telegram.empty() || telegram.size() > 255) return kMalformed;
    try {
        // One write for the whole frame: its bytes reach the wire together.
        port_->Send(RsFrameHeader(telegram) + telegram);
    } catch (const Exception&) {
        return kSendFailed;
    }
    return kStatusOk;
}

}  // namespace tarvik::links
