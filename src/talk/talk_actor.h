// Talk actors: a data set of request records added through patterns, sent to the Talk server in
// one message (Execute) and filled from its answer, after which OnDone is called. One actor
// carries one request at a time; callers that need parallel requests use several actors.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "runtime/message_text.h"
#include "runtime/queue.h"
#include "runtime/task.h"
#include "runtime/task_control.h"
#include "talk/talk_pattern.h"

namespace tarvik::talk {

class TTalkClient;
class TTalkService;

enum class TActorState : uint8_t { Empty = 0, Filled = 1, Executing = 2, Done = 3 };

class TTalkActor {
public:
    using DoneEvent = std::function<void(TTalkActor&)>;

    virtual ~TTalkActor() = default;
    virtual const char* ClassName() const = 0;

    // Slots 0 to 13.
    virtual TTalkService& GetTalkService() = 0;
    virtual void Clear() = 0;
    virtual void Execute() = 0;
    virtual void Reset() = 0;
    virtual void Next() = 0;
    virtual uint8_t Status() = 0;
    virtual uint32_t Tag() = 0;
    virtual uint8_t Command() = 0;
    virtual bool IsBusy() const = 0;
    virtual uint32_t Index() const = 0;
    virtual uint32_t Count() const = 0;
    virtual void PutData(size_t size, const void* record) = 0;
    virtual void GetData(size_t size, void* record) = 0;
    virtual void SetData(size_t size, const void* record) = 0;

    TActorState State() const noexcept { return state_; }
    // Called on the main thread once the answer filled the records.
    DoneEvent OnDone;

protected:
    TActorState state_ = TActorState::Empty;
};

class TTalkActorImplementation final : public TTalkActor {
public:
    static constexpr uint32_t kBufferStep = 4096;

    // Needs the runtime and the main scheduler: the actor's queue logs on, its task waits there.
    explicit TTalkActorImplementation(TTalkClient& client);
    ~TTalkActorImplementation() override;

    const char* ClassName() const override { return "TTalkActorImplementation"; }
    TTalkService& GetTalkService() override;
    void Clear() override;
    void Execute() override;
    void Reset() override;
    void Next() override;
    uint8_t Status() override;
    uint32_t Tag() override;
    uint32_t Index() const override { return index_; }
    uint8_t Command() override;
    bool IsBusy() const override { return busy_; }
    uint32_t Count() const override { return count_; }
    void PutData(size_t size, const void* record) override;
    void GetData(size_t size, void* record) override;
    void SetData(size_t size, const void* record) override;

    uint32_t Capacity() const noexcept { return capacity_; }
    TTalkClient& Client() const noexcept { return client_; }
    runtime::TMxQueue& Queue() noexcept { return queue_; }

private:
    void Work(runtime::TMxTask& task);
    void ParseAnswer(runtime::TMxMessage* answer);
    void RefuseAnswer(TTalkPattern& pattern, const TTalkRecordHeader& header, const Telegram& response);
    // The current record's stored length and bytes; raises `what` at the end.
    uint16_t CurrentLength(const char* operation, const char* at_end) const;
    TTalkRecordHeader CurrentHeader(const char* operation) const;
    void RaiseIfBusy(const char* operation) const;

    TTalkClient& client_;
    bool busy_ = false;
    std::unique_ptr<uint8_t[]> buffer_;
    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t count_ = 0;
    uint32_t index_ = 0;
    uint32_t position_ = 0;  // byte offset of the current record's length field
    runtime::TMessageWriter writer_;
    runtime::TMessageReader reader_;
    runtime::TMxQueue queue_;
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: stops before the queue goes
};

}  // namespace tarvik::talk
