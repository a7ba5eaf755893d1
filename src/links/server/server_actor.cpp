// The server actor's states; a failure inside a step answers its line and frees what it holds.
#include "links/server/server_actor.h"

#include <charconv>

#include "links/link_status.h"
#include "links/server/talk_device.h"
#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "runtime/message.h"
#include "runtime/queue.h"
#include "runtime/task.h"

namespace tarvik::links {

namespace {

bool ParseHex(const std::string& text, uint32_t& value, uint32_t max) {
    if (text.empty() || text.size() > 8) return false;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return ec == std::errc() && end == text.data() + text.size() && value <= max;
}

std::string Hex(uint32_t value) {
    char buffer[9];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, 16);
    std::string text(buffer, end);
    for (char& c : text)
        if (c >= 'a' && c <= 'f') c = static_cast<char>(c - 'a' + 'A');
    return text;
}

}  // namespace

TServerActor::TServerActor(runtime::TMxScheduler& scheduler, runtime::TMxQueue& request_queue,
                           TTalkDeviceList& devices)
    : request_queue_(request_queue), devices_(devices), response_queue_(std::make_unique<runtime::TMxQueue>()) {
    task_ = std::make_unique<runtime::TMxTask>(scheduler);
    task_->OnExecute = [this](runtime::TMxTask& t) { Step(t); };
    task_->Start();
}

TServerActor::~TServerActor() {
    task_->Stop();
    task_.reset();
    device_.reset();
    reader_.ReleaseMessage();
    runtime::MxReleaseMessageIfAny(writer_.Message());
}

void TServerActor::Step(runtime::TMxTask& task) {
    // The state being run decides the way out: a state may already have moved on when it fails.
    const int running = state_;
    try {
        RunState(task);
    } catch (const std::exception& e) {
        platform::ReportInternalError(std::string("TServerActor: ") + e.what());
        state_ = running;
        if (state_ >= 2 && state_ <= 4) {
            status_ = kActorStateError;
            state_ = 5;
        } else if (state_ == 5) {
            ReleaseHeld(task);
            state_ = 2;
        } else {
            reader_.ReleaseMessage();
            runtime::MxReleaseMessageIfAny(writer_.Message());
            writer_.SetMessage(nullptr);
            state_ = 0;
        }
    }
}

void TServerActor::RunState(runtime::TMxTask& task) {
    switch (state_) {
        case 0: Idle(task); break;
        case 1: Finish(); break;
        case 2: NextCommand(task); break;
        case 3: Transmit(task); break;
        case 4: Response(task); break;
        case 5: Answer(task); break;
    }
}

void TServerActor::Idle(runtime::TMxTask& task) {
    runtime::TMxMessage* request = request_queue_.GetMessage();
    if (!request) {
        task.WaitFor(request_queue_, runtime::kNoTimeout);
        return;
    }
    reader_.SetMessage(request);
    writer_.NewMessage();
    writer_.Message()->AnswerTo(*request);
    state_ = 2;
}

void TServerActor::NextCommand(runtime::TMxTask& task) {
    std::string command;
    uint32_t value = 0;
    if (!reader_.GetCommand(command) || (ParseHex(command, value, 0xFFFFFFFF) && value == 0)) {
        state_ = 1;
        return;
    }
    command_ = command;
    status_ = kStatusOk;
    telegram_.clear();
    state_ = 5;
    // The whole line is checked before anything touches the wire.
    std::string parameter;
    uint32_t count = 0;
    if (!ParseHex(command, value, 0xFF) || !reader_.GetParameter(parameter) ||
        !ParseHex(parameter, device_index_, 0xFFFFFFFF) || !reader_.GetParameter(parameter) ||
        !ParseHex(parameter, count, 255) || count == 0) {
        status_ = kMalformed;
        return;
    }
    command_ = Hex(value);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t byte = 0;
        if (!reader_.GetParameter(parameter) || !ParseHex(parameter, byte, 0xFF)) {
            status_ = kMalformed;
            return;
        }
        telegram_.push_back(static_cast<char>(byte));
    }
    if (reader_.GetParameter(parameter)) {
        status_ = kMalformed;
        return;
    }
    service_id_ = static_cast<uint8_t>(telegram_[0]);
    if (device_) {
        status_ = kActorStateError;
        return;
    }
    std::shared_ptr<TTalkDevice> device = devices_.Get(device_index_);
    if (!device || device->Closed) {
        status_ = kNoDevice;
        return;
    }
    device_ = std::move(device);
    state_ = 3;
    device_->WaitAccess(task, runtime::kNoTimeout);
}

void TServerActor::Transmit(runtime::TMxTask& task) {
    state_ = 5;
    if (!device_) {
        status_ = kActorStateError;
        return;
    }
    // Resumed by a close instead of getting the lock.
    if (device_->Closed || !device_->HoldsAccess(task)) {
        status_ = kNoDevice;
        return;
    }
    // A late or duplicate answer to an earlier request must not answer this one.
    while (runtime::TMxMessage* stale = response_queue_->GetMessage()) runtime::MxReleaseMessage(stale);
    device_->AssignCurrentService(*response_queue_, service_id_);
    service_assigned_ = true;
    status_ = device_->Send(task, telegram_);
    if (status_ != kStatusOk) return;
    state_ = 4;
    task.WaitFor(*response_queue_, kResponseTimeMs);
}

void TServerActor::Response(runtime::TMxTask& task) {
    runtime::TMxMessage* message = response_queue_->GetMessage();
    state_ = 5;
    if (!message) {
        status_ = kNoResponse;
        return;
    }
    telegram_ = message->GetText();
    runtime::MxReleaseMessage(message);
    if (telegram_.size() < 2) {
        status_ = kMalformed;
        return;
    }
    status_ = static_cast<uint8_t>(telegram_[1]);
    if (status_ == kStatusStillWorking) {
        state_ = 4;
        task.WaitFor(*response_queue_, kStillWorkingExtensionMs);
    }
}

void TServerActor::Answer(runtime::TMxTask& task) {
    writer_.PutCommand(command_);
    writer_.PutParameter(Hex(status_));
    if (status_ == kStatusOk) {
        writer_.PutParameter(Hex(static_cast<uint32_t>(telegram_.size())));
        for (char c : telegram_) writer_.PutParameter(Hex(static_cast<uint8_t>(c)));
    }
    ReleaseHeld(task);
    state_ = 2;
}

void TServerActor::ReleaseHeld(runtime::TMxTask& task) {
    if (device_) {
        if (service_assigned_) device_->ReleaseCurrentService(*response_queue_);
        device_->ReleaseAccess(task);
    }
    service_assigned_ = false;
    device_.reset();
}

void TServerActor::Finish() {
    reader_.ReleaseMessage();
    runtime::TMxMessage* answer = writer_.Message();
    writer_.SetMessage(nullptr);
    state_ = 0;
    try {
        request_queue_.SendMessage(answer);
    } catch (const Exception& e) {
        // The requester is gone; the dispatcher released the answer.
        platform::ReportInternalError(std::string("TServerActor: ") + e.what());
    }
}

}  // namespace tarvik::links
