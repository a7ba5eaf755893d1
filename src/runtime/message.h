// Messages: an address header and a pooled byte buffer, owned by one party at a time.
//
// A message's state says who holds it: Free (in the pool), Owned (by whoever took it from the
// pool or from a queue) or Queued. Releasing or queueing a message that is not Owned is refused,
// so a double release or a double post is reported instead of corrupting a list.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/buffer.h"
#include "runtime/locked_free_list.h"

namespace tarvik::runtime {

enum class TMessageState : uint8_t { Free, Owned, Queued };

class TMxMessage {
public:
    uint16_t SourceNode = 0;
    uint8_t SourceDomain = 0;
    uint16_t DestNode = 0;
    uint8_t DestDomain = 0;  // 0: this process
    uint8_t Kind = 0;        // meaning set by the protocol that uses the message
    TMxBuffer Data;

    void SetDestination(uint16_t node, uint8_t domain, uint8_t kind) noexcept;
    void AnswerTo(const TMxMessage& request) noexcept;
    void Clear() noexcept { Data.Clear(); }
    void AppendByte(uint8_t b) { Data.AppendByte(b); }
    uint32_t Size() const noexcept { return Data.Size(); }
    void SetText(std::string_view s);
    std::string GetText() const { return Data.Text(); }
    TMessageState State() const noexcept { return state_.load(std::memory_order_acquire); }

private:
    friend class TMxMessagePool;
    friend class TMxQueue;
    // Moves the state from `from` to `to`; false when the message was not in `from`.
    bool Transition(TMessageState from, TMessageState to) noexcept {
        return state_.compare_exchange_strong(from, to, std::memory_order_acq_rel);
    }
    TMxMessage* next_ = nullptr;  // the pool's free list or a queue's list
    std::atomic<TMessageState> state_{TMessageState::Owned};
};

class TMxMessagePool {
public:
    TMxMessagePool() = default;  // its destruction frees every free message
    TMxMessagePool(const TMxMessagePool&) = delete;
    TMxMessagePool& operator=(const TMxMessagePool&) = delete;

    TMxMessage* NewMessage();
    // Raises "TMxMessagePool.PutMessage: Message is in use" unless the caller owns the message.
    void PutMessage(TMxMessage* message);
    uint32_t Created() const { return free_.Created(); }
    uint32_t FreeCount() const { return free_.FreeCount(); }

private:
    TLockedFreeList<TMxMessage, &TMxMessage::next_> free_;
};

void MxCreateMessagePool();
void MxDestroyMessagePool() noexcept;
TMxMessagePool& MxMessagePool();

// A fresh message from the process-wide pool, and its release back to it.
TMxMessage* MxNewMessage();
void MxReleaseMessage(TMxMessage* message);
// Releases `message` unless it is nullptr.
void MxReleaseMessageIfAny(TMxMessage* message);

}  // namespace tarvik::runtime
