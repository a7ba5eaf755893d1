// TBlockReader and TBlockWriter: a memory range of any length moved as block telegrams that fit
// the device's longest telegram, all in one execution of one actor from the Talk client's pool.
// The reader's bytes are then taken in order with Read; the writer collects bytes with PutData
// and sends them to RAM or flash. Each gives its actor back when it goes; a job still running
// then completes into nothing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "talk/talk_actor.h"

namespace tarvik::talk {

class TBasicTalkService;

// What the reader and the writer share: the actor, the bound service and the completion that
// finds the first failed record.
class TBlockTransfer {
public:
    TBlockTransfer(const TBlockTransfer&) = delete;
    TBlockTransfer& operator=(const TBlockTransfer&) = delete;

    virtual const char* ClassName() const = 0;
    bool IsBusy() const { return actor_->IsBusy(); }
    uint32_t StartAddress() const noexcept { return start_address_; }
    uint32_t MaxChunk() const noexcept { return max_chunk_; }
    // After completion: the status of the first record that failed, 0 when none did.
    uint8_t ErrorStatus() const noexcept { return error_status_; }
    // The bound service, or nullptr when not initialized or the service is gone.
    TBasicTalkService* Service() const;
    TTalkActor& Actor() const noexcept { return *actor_; }
    size_t RecordCount() const { return actor_->Count(); }

protected:
    TBlockTransfer();
    virtual ~TBlockTransfer();

    void RaiseIfBusy(const char* operation) const;
    [[noreturn]] void Raise(const char* operation, const char* what) const;
    // Clears the actor and the binding.
    void ClearBinding();
    // Binds the service after checking it is online (".<operation>: device is not online").
    TBasicTalkService& Bind(TBasicTalkService& service, const char* operation);
    TBasicTalkService& BoundService(const char* operation) const;
    // The record's status; a hook may refuse a record that succeeded (a short answer).
    virtual uint8_t RecordStatus() { return actor_->Status(); }
    // Called after ErrorStatus is known, before OnDone.
    virtual void Finished() {}
    void ExecuteActor() { actor_->Execute(); }

    std::unique_ptr<TTalkActor> actor_;
    uint32_t service_number_ = 0;
    uint32_t start_address_ = 0;
    uint32_t max_chunk_ = 0;
    uint8_t error_status_ = 0;

private:
    void Completed();
    virtual void CallDone() = 0;
};

class TBlockReader final : public TBlockTransfer {
public:
    using DoneEvent = std::function<void(TBlockReader&)>;

    TBlockReader() = default;
    const char* ClassName() const override { return "TBlockReader"; }

    void Clear();
    // Adds block reads for `size` bytes from `address`.
    void Put(TBasicTalkService& service, uint32_t address, uint32_t size);
    void Execute();
    // The next Read starts with the first block again.
    void Reset();
    // Copies up to `length` bytes in order: the rest of ReadBuffer first, then the following
    // blocks. Answers the bytes copied, fewer when the blocks run out.
    uint32_t Read(void* target, uint32_t length);
    std::string ReadString(uint32_t length);

    uint32_t Size() const noexcept { return size_; }
    const std::string& ReadBuffer() const noexcept { return read_buffer_; }

    DoneEvent OnDone;

private:
    uint8_t RecordStatus() override;
    void Finished() override;
    void CallDone() override {
        if (OnDone) OnDone(*this);
    }

    uint32_t size_ = 0;
    std::string read_buffer_;
};

class TBlockWriter final : public TBlockTransfer {
public:
    using DoneEvent = std::function<void(TBlockWriter&)>;

    TBlockWriter() = default;
    const char* ClassName() const override { return "TBlockWriter"; }

    void Clear();
    void Put(TBasicTalkService& service, uint32_t address, bool to_flash);
    // Appends the bytes; each full chunk becomes a block write.
    void PutData(const void* data, uint32_t count);
    void PutString(std::string_view text);
    // Sends what is left, then executes.
    void Execute();

    bool ToFlash() const noexcept { return to_flash_; }
    const std::string& SendBuffer() const noexcept { return send_buffer_; }
    uint32_t NextAddress() const noexcept { return next_address_; }
    uint32_t Total() const noexcept { return total_; }

    DoneEvent OnDone;

private:
    void PutSendBuffer();
    void CallDone() override {
        if (OnDone) OnDone(*this);
    }

    bool to_flash_ = false;
    std::string send_buffer_;
    uint32_t next_address_ = 0;
    uint32_t total_ = 0;
};

}  // namespace tarvik::talk
