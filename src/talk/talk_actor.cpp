// The actor's data set, its request message and the step that reads the answer.
#include "talk/talk_actor.h"

#include <cstring>

#include "debuglog/debug_manager.h"
#include "devices/guarded_step.h"
#include "links/link_status.h"
#include "platform/exception.h"
#include "platform/hex_dump.h"
#include "platform/text_format.h"
#include "runtime/message.h"
#include "talk/talk_client.h"
#include "talk/talk_pattern.h"
#include "talk/talk_process.h"
#include "talk/talk_service.h"

namespace tarvik::talk {

TTalkActorImplementation::TTalkActorImplementation(TTalkClient& client) : client_(client) {
    queue_.LogOn(0);
    // The task runs Work each time the queue delivers a message. This first WaitFor arms the wait,
    // and Work arms it again after each answer.
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
    task_.WaitFor(queue_, runtime::kNoTimeout);
}

TTalkActorImplementation::~TTalkActorImplementation() {
    // The task stops before the queue is logged off, so Work cannot run on a queue that is no
    // longer registered.
    task_.Stop();
    queue_.LogOff();
}

void TTalkActorImplementation::RaiseIfBusy(const char* operation) const {
    if (busy_) throw Exception(Format("%s.%s: actor is busy", ClassName(), operation));
}

void TTalkActorImplementation::Clear() {
    if (busy_) throw Exception("TTalkActorImplementation.Clear: actor is busy");
    // A buffer that grew is shrunk back to a single step, while a buffer of one step is kept.
    if (capacity_ > kBufferStep) {
        buffer_ = std::make_unique<uint8_t[]>(kBufferStep);
        capacity_ = kBufferStep;
    }
    // Each record is stored as a 2-byte length followed by the record bytes, packed one after
    // another.
    used_ = count_ = index_ = position_ = 0;
    state_ = TActorState::Empty;
}

void TTalkActorImplementation::Reset() {
    if (busy_) throw Exception("TTalkActorImplementation.Reset: actor is busy");
    index_ = position_ = 0;
}

void TTalkActorImplementation::Next() {
    RaiseIfBusy("Next");
    if (index_ >= count_) throw Exception(Format("%s.Next: end of data set", ClassName()));
    // Moves past the length prefix and the record. A 20-byte record moves position_ by 22.
    position_ += 2u + CurrentLength("Next", "end of data set");
    ++index_;
}

uint16_t TTalkActorImplementation::CurrentLength(const char* operation, const char* at_end) const {
    if (index_ >= count_) throw Exception(Format("%s.%s: %s", ClassName(), operation, at_end));
    uint16_t length;
    // The length is copied out because a packed record's length need not be aligned.
    std::memcpy(&length, buffer_.get() + position_, 2);
    return length;
}

TTalkRecordHeader TTalkActorImplementation::CurrentHeader(const char*) const {
    if (index_ >= count_) throw Exception("Index Error");
    // Every record starts with a header: PutData refuses shorter ones. Records are packed, so
    // the header is copied out rather than referenced.
    TTalkRecordHeader header;
    std::memcpy(&header, buffer_.get() + position_ + 2, sizeof header);
    return header;
}

uint8_t TTalkActorImplementation::Status() { return static_cast<uint8_t>(CurrentHeader("Status").Status); }
uint32_t TTalkActorImplementation::Tag() { return CurrentHeader("Tag").Tag; }
uint8_t TTalkActorImplementation::Command() { return CurrentHeader("Command").Command; }

TTalkService& TTalkActorImplementation::GetTalkService() {
    if (index_ >= count_) throw Exception(Format("%s.GetTalkService: tried to read at the end", ClassName()));
    TTalkService* service = TalkServiceById(CurrentHeader("GetTalkService").Service);
    if (!service) throw Exception(Format("%s.GetTalkService: service is gone", ClassName()));
    return *service;
}

void TTalkActorImplementation::PutData(size_t size, const void* record) {
    RaiseIfBusy("PutData");
    // The header must fit, and the length must fit the 16-bit prefix.
    if (size < sizeof(TTalkRecordHeader) || size > 0xFFFF)
        throw Exception(Format("%s.PutData: record size is %d bytes", ClassName(), size));
    uint32_t need = used_ + 2u + static_cast<uint32_t>(size);
    if (need > capacity_) {
        // Need is rounded up to a multiple of kBufferStep. With a step of 1024, a need of 1500
        // grows the buffer to 2048, and the used bytes are copied over.
        uint32_t capacity = (need + kBufferStep - 1) / kBufferStep * kBufferStep;
        auto grown = std::make_unique<uint8_t[]>(capacity);
        if (used_) std::memcpy(grown.get(), buffer_.get(), used_);
        buffer_ = std::move(grown);
        capacity_ = capacity;
    }
    uint16_t length = static_cast<uint16_t>(size);
    std::memcpy(buffer_.get() + used_, &length, 2);
    std::memcpy(buffer_.get() + used_ + 2, record, size);
    // The new record becomes the current one, so SetData or GetData right after PutData work on
    // it.
    position_ = used_;
    index_ = count_;
    used_ = need;
    ++count_;
    state_ = TActorState::Filled;
}

void TTalkActorImplementation::GetData(size_t size, void* record) {
    uint16_t length = CurrentLength("GetData", "no more entries");
    // A caller may read fewer bytes than the record holds, which gives only its leading part.
    if (length < size) throw Exception(Format("%s.GetData: record size is %d bytes", ClassName(), length));
    std::memcpy(record, buffer_.get() + position_ + 2, size);
}

void TTalkActorImplementation::SetData(size_t size, const void* record) {
    uint16_t length = CurrentLength("SetData", "end of data set");
    if (length < size) throw Exception(Format("%s.SetData: record size is %d bytes", ClassName(), length));
    std::memcpy(buffer_.get() + position_ + 2, record, size);
}

void TTalkActorImplementation::Execute() {
    RaiseIfBusy("Execute");
    // busy_ is set before the request is built, so a second Execute is refused. The catch path
    // clears it again.
    busy_ = true;
    runtime::TMxMessage* message = writer_.NewMessage();
    try {
        index_ = position_ = 0;
        for (; index_ < count_; position_ += 2u + CurrentLength("Execute", "end of data set"), ++index_) {
            const TTalkRecordHeader header = CurrentHeader("Execute");
            TTalkService* service = TalkServiceById(header.Service);
            if (!service) throw Exception(Format("%s.Execute: service is gone", ClassName()));
            // Each record becomes one request line, holding its pattern, its device's index and a
            // telegram that begins with the command byte.
            Telegram telegram(1, static_cast<char>(header.Command));
            client_.GetTalkPattern(header.PatternId).BuildRequest(*this, telegram, 255);
            PutRequestLine(writer_, header.PatternId, service->DeviceIndex(), telegram);
        }
        // The cursor goes back to the first record, since the loop left it past the end.
        index_ = position_ = 0;
        message->SetDestination(static_cast<uint16_t>(RequestNode()), ServerDomain(), 0);
        writer_.SetMessage(nullptr);
        runtime::TMxMessage* request = message;
        message = nullptr;  // from here the dispatcher owns it, and releases it when it raises
        queue_.SendMessage(request);
    } catch (...) {
        runtime::MxReleaseMessageIfAny(message);
        writer_.SetMessage(nullptr);
        index_ = position_ = 0;
        busy_ = false;
        throw;
    }
    // The state and the signal change only after the request has been handed to the queue. A
    // raised error leaves them as they were.
    state_ = TActorState::Executing;
    signal_.SetState(false);
}

void TTalkActorImplementation::Work(runtime::TMxTask& task) {
    runtime::TMxMessage* answer = queue_.GetMessage();
    bool completed = false;
    devices::GuardedStep([&] {
        // An answer that arrives while no execution is pending is refused here, and completed
        // stays false.
        if (!busy_) throw Exception(Format("%s.Work: unexpected response", ClassName()));
        if (!answer) throw Exception(Format("%s.Work: invalid response", ClassName()));
        ParseAnswer(answer);
        completed = true;
    });
    runtime::MxReleaseMessageIfAny(answer);
    // The next wait is armed before OnDone runs, so another answer can be taken even if the
    // handler executes again.
    task.WaitFor(queue_, runtime::kNoTimeout);
    if (!completed) return;
    index_ = position_ = 0;
    // busy_ is cleared before OnDone, so the handler may Clear, refill and Execute the actor.
    busy_ = false;
    state_ = TActorState::Done;
    signal_.SetState(true);
    if (OnDone) {
        DoneEvent done = OnDone;  // a handler may return the actor to its pool
        devices::GuardedStep([&] { done(*this); });
    }
}

// Fills each record from its answer line. A line that does not belong to its record, or a
// record the answer has no line for, gets the link status 0xB1: the caller always completes.
void TTalkActorImplementation::ParseAnswer(runtime::TMxMessage* answer) {
    reader_.SetMessage(answer);
    bool broken = false;
    for (index_ = position_ = 0; index_ < count_; position_ += 2u + CurrentLength("Work", "end of data set"), ++index_) {
        auto header = CurrentHeader("Work");
        TAnswerLine line;
        // After the first bad line, the remaining records are marked without reading, since their
        // lines can no longer be matched.
        TLineResult result = broken ? TLineResult::End : ReadAnswerLine(reader_, line);
        if (result == TLineResult::Ok && line.PatternId != header.PatternId) {
            debuglog::LogError("TServicePattern.GetResponseData: wrong pattern id");
            result = TLineResult::Malformed;
        } else if (result != TLineResult::Ok && !broken) {
            debuglog::LogError(Format("%s.Work: invalid response", ClassName()));
        }
        if (result != TLineResult::Ok) {
            broken = true;
            header.Status = links::kMalformed;
            // Writing the header back stores the link status in the record, where Status later
            // reads it.
            SetData(sizeof header, &header);
            continue;
        }
        if (line.Status != 0) {
            header.Status = line.Status;
            SetData(sizeof header, &header);
            continue;
        }
        TTalkPattern& pattern = client_.GetTalkPattern(header.PatternId);
        const Telegram& response = line.Response;
        bool echoes = !response.empty() && static_cast<uint8_t>(response[0]) == header.Command;
        bool belongs = echoes;
        // When ParseResponse raises, parsed is false and belongs stays true, so the record is
        // marked malformed without being reported as refused.
        bool parsed = echoes && devices::GuardedStep([&] { belongs = pattern.ParseResponse(response, *this); });
        if (!belongs) RefuseAnswer(pattern, header, response);
        if (!parsed || !belongs) {
            header.Status = links::kMalformed;
            SetData(sizeof header, &header);
        }
    }
    // The reader is detached, because Work releases the answer once parsing returns.
    reader_.SetMessage(nullptr);
}

// A frame that does not echo the record's command, or a successful answer whose size the
// record's pattern cannot have (its ParseResponse answers false), answers another request:
// refused, counted and logged instead of stored. (A controller's answers carry no address, so
// command and size are all there is to tell.)
void TTalkActorImplementation::RefuseAnswer(TTalkPattern& pattern, const TTalkRecordHeader& header,
                                            const Telegram& response) {
    client_.CountRefusedAnswer();
    Telegram request(1, static_cast<char>(header.Command));
    // The request is rebuilt only for the log. The step is guarded so that a failure while
    // building it cannot break off parsing.
    devices::GuardedStep([&] { pattern.BuildRequest(*this, request, 255); });
    debuglog::LogWarning(Format("%s.Work: the answer %s does not belong to the request %s; refused", ClassName(),
                                HexDump(response), HexDump(request)));
}

}  // namespace tarvik::talk
