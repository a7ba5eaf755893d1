// The server actor's states; a failure inside a step answers its line and frees what it holds.
#include "links/server/server_actor.h"

#include "links/link_status.h"
#include "links/server/talk_device.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime/task.h"

namespace tarvik::links {


// response_queue_ is built in the initialiser list, before the task exists, because the task
// starts here and its steps use the queue.
TServerActor::TServerActor(runtime::TMxScheduler& scheduler, runtime::TMxQueue& request_queue,
                           TTalkDeviceList& devices, const std::atomic<int32_t>& response_time_ms)
    : request_queue_(request_queue),
      devices_(devices),
      response_time_ms_(response_time_ms),
      response_queue_(std::make_unique<runtime::TMxQueue>()) {
    task_ = std::make_unique<runtime::TMxTask>(scheduler);
    task_->OnExecute = [this](runtime::TMxTask& t) { Step(t); };
    task_->Start();
}

TServerActor::~TServerActor() {
    // The task is stopped before the device reference and any held request or answer message are
    // let go.
    task_->Stop();
    task_.reset();
    device_.reset();
    reader_.ReleaseMessage();
    runtime::MxReleaseMessageIfAny(writer_.Message());
}

void TServerActor::Step(runtime::TMxTask& task) {
    // The state being run decides the way out: a state may already have moved on when it fails.
    const ActorState running = state_;
    try {
        RunState(task);
    } catch (const std::exception& e) {
        platform::ReportInternalError(std::string("TServerActor: ") + e.what());
        // A failure while handling a line still answers that line with BF. A failure while writing
        // an answer gives up that answer but frees the device. A failure in Idle or Finish
        // discards the request and the partial answer and returns to Idle.
        switch (running) {
            case ActorState::NextCommand:
            case ActorState::Transmit:
            case ActorState::Response:
                status_ = kActorStateError;
                state_ = ActorState::Answer;
                break;
            case ActorState::Answer:
                ReleaseHeld(task);
                state_ = ActorState::NextCommand;
                break;
            case ActorState::Idle:
            case ActorState::Finish:
                reader_.ReleaseMessage();
                runtime::MxReleaseMessageIfAny(writer_.Message());
                writer_.SetMessage(nullptr);
                state_ = ActorState::Idle;
                break;
        }
    }
}

void TServerActor::RunState(runtime::TMxTask& task) {
    switch (state_) {
        case ActorState::Idle: Idle(task); break;
        case ActorState::Finish: Finish(); break;
        case ActorState::NextCommand: NextCommand(task); break;
        case ActorState::Transmit: Transmit(task); break;
        case ActorState::Response: Response(task); break;
        case ActorState::Answer: Answer(task); break;
    }
}

void TServerActor::Idle(runtime::TMxTask& task) {
    runtime::TMxMessage* request = request_queue_.GetMessage();
    if (!request) {
        // With no timeout, the next Step runs Idle again once a request is queued.
        task.WaitFor(request_queue_, runtime::kNoTimeout);
        return;
    }
    reader_.SetMessage(request);
    writer_.NewMessage();
    // The answer is linked to its request before any line is written to it.
    writer_.Message()->AnswerTo(*request);
    state_ = ActorState::NextCommand;
}

void TServerActor::NextCommand(runtime::TMxTask& task) {
    // Status and response are reset per line, so nothing from the previous line leaks into this
    // answer.
    status_ = kStatusOk;
    response_.clear();
    switch (ReadRequestLine(reader_, line_)) {
        case LineRead::End:
            state_ = ActorState::Finish;
            return;
        case LineRead::Malformed:
            status_ = kMalformed;
            state_ = ActorState::Answer;
            return;
        case LineRead::Line:
            break;
    }
    state_ = ActorState::Answer;
    // ReadRequestLine refuses a zero length, so telegram[0] always exists; it is the service id
    // that responses are matched on.
    service_id_ = static_cast<uint8_t>(line_.telegram[0]);
    // A device still held from an earlier line is answered as a state error rather than locked a
    // second time.
    if (device_) {
        status_ = kActorStateError;
        return;
    }
    std::shared_ptr<TTalkDevice> device = devices_.Get(line_.device_index);
    if (!device || device->Closed) {
        status_ = kNoDevice;
        return;
    }
    device_ = std::move(device);
    // The state is set before WaitAccess, so the resume after the wait runs Transmit.
    state_ = ActorState::Transmit;
    device_->WaitAccess(task, runtime::kNoTimeout);
}

void TServerActor::Transmit(runtime::TMxTask& task) {
    // Answer is the default way out; only a sent request moves on to Response.
    state_ = ActorState::Answer;
    if (!device_) {
        status_ = kActorStateError;
        return;
    }
    // Resumed by a close instead of getting the lock.
    if (device_->Closed || !device_->HoldsAccess(task)) {
        status_ = kNoDevice;
        return;
    }
    // A late or duplicate answer to an earlier request must not answer this one: frames already
    // received or still being read go to the listener or this queue first, and are dropped.
    device_->SettleReceive();
    DropStaleResponses();
    // Assigning after the drop means the queue starts empty for this service. The flag is set at
    // once, so ReleaseHeld returns the service even if Send throws.
    device_->AssignCurrentService(*response_queue_, service_id_);
    service_assigned_ = true;
    status_ = device_->Send(task, line_.telegram);
    // A failed send is answered with its status; the service and access are still released in
    // Answer.
    if (status_ != kStatusOk) return;
    state_ = ActorState::Response;
    // The response time is read at each request, so a change applies to the next one.
    task.WaitFor(*response_queue_, response_time_ms_.load(std::memory_order_relaxed));
}

void TServerActor::Response(runtime::TMxTask& task) {
    runtime::TMxMessage* message = response_queue_->GetMessage();
    state_ = ActorState::Answer;
    if (!message) {
        // Woken without a response: the time ran out, or the device was closed meanwhile.
        status_ = device_ && device_->Closed ? kNoDevice : kNoResponse;
        return;
    }
    response_ = message->GetText();
    runtime::MxReleaseMessage(message);
    // Byte 1 holds the controller status, so a response must have two bytes; a single byte gives
    // B1.
    if (response_.size() < 2) {
        status_ = kMalformed;
        return;
    }
    // A non-zero controller status passes through as the answer's status, and then no telegram is
    // written.
    status_ = static_cast<uint8_t>(response_[1]);
    if (status_ == kStatusStillWorking) {
        state_ = ActorState::Response;
        // The final response replaces this one. For example, a 01 response followed by a 00
        // response is answered with the second, after waiting up to 25000 ms for it.
        task.WaitFor(*response_queue_, kStillWorkingExtensionMs);
    }
}

void TServerActor::Answer(runtime::TMxTask& task) {
    WriteAnswerLine(writer_, line_.command, status_, response_);
    ReleaseHeld(task);
    state_ = ActorState::NextCommand;
}

// Without a device this only empties the queue and clears the flag, so it is harmless to call
// twice. The service is released before access.
void TServerActor::ReleaseHeld(runtime::TMxTask& task) {
    if (device_) {
        if (service_assigned_) device_->ReleaseCurrentService(*response_queue_);
        device_->ReleaseAccess(task);
    }
    // Whatever came after the answer was taken belongs to no request.
    DropStaleResponses();
    service_assigned_ = false;
    device_.reset();
}

void TServerActor::DropStaleResponses() {
    while (runtime::TMxMessage* stale = response_queue_->GetMessage()) runtime::MxReleaseMessage(stale);
}

void TServerActor::Finish() {
    reader_.ReleaseMessage();
    runtime::TMxMessage* answer = writer_.Message();
    // The writer is detached before sending, so if the send throws, Step's Finish handler finds no
    // answer to release a second time.
    writer_.SetMessage(nullptr);
    // Idle is set before sending, so a send that throws still leaves the actor ready for the next
    // request.
    state_ = ActorState::Idle;
    try {
        request_queue_.SendMessage(answer);
    } catch (const Exception& e) {
        // The requester is gone; the dispatcher released the answer.
        platform::ReportInternalError(std::string("TServerActor: ") + e.what());
    }
}

}  // namespace tarvik::links
