// Messages and the message pool.
#include "runtime/message.h"

#include "platform/exception.h"

namespace tarvik::runtime {
namespace {
// The one process-wide pool, null until MxCreateMessagePool and again after MxDestroyMessagePool;
// atomic so that creation, destruction and lookup on different threads all see the same pointer.
std::atomic<TMxMessagePool*> g_messages{nullptr};
}

void TMxMessage::SetDestination(uint16_t node, uint8_t domain, uint8_t kind) noexcept {
    DestNode = node;
    DestDomain = domain;
    Kind = kind;
}

// The reply goes back to the request's source and keeps its Kind, so the requester can match it;
// the reply's own source fields are left for SendMessage to stamp.
void TMxMessage::AnswerTo(const TMxMessage& request) noexcept {
    DestNode = request.SourceNode;
    DestDomain = request.SourceDomain;
    Kind = request.Kind;
}

void TMxMessage::SetText(std::string_view s) {
    Clear();
    Data.Append(s);
}

TMxMessage* TMxMessagePool::NewMessage() {
    // A reused message comes off the free list in state Free and is marked Owned here; a newly
    // allocated one starts Owned from its field initializer.
    if (TMxMessage* m = free_.Take()) {
        m->state_.store(TMessageState::Owned, std::memory_order_release);
        return m;
    }
    return new TMxMessage;
}

void TMxMessagePool::PutMessage(TMxMessage* message) {
    // The compare-exchange only succeeds from Owned, so a second release (already Free) or a
    // release of a Queued message fails before the free list is touched.
    if (!message->Transition(TMessageState::Owned, TMessageState::Free))
        throw Exception("TMxMessagePool.PutMessage: Message is in use");
    // The header is zeroed and the buffer cleared, so the next NewMessage hands out a blank
    // message.
    message->SourceNode = message->DestNode = 0;
    message->SourceDomain = message->DestDomain = message->Kind = 0;
    message->Clear();
    free_.Put(message);
}

void MxCreateMessagePool() {
    auto* pool = new TMxMessagePool;
    TMxMessagePool* expected = nullptr;
    // Only the call that finds null installs its pool; a later call deletes its own pool and
    // raises, leaving the first in place.
    if (!g_messages.compare_exchange_strong(expected, pool)) {
        delete pool;
        throw Exception("MxCreateMessagePool: pool already exists");
    }
}

// The pointer is taken out before the delete, so a second destroy deletes nullptr and does
// nothing.
void MxDestroyMessagePool() noexcept { delete g_messages.exchange(nullptr); }

TMxMessagePool& MxMessagePool() {
    TMxMessagePool* pool = g_messages.load(std::memory_order_acquire);
    if (!pool) throw Exception("MxMessagePool: pool not created");
    return *pool;
}

TMxMessage* MxNewMessage() { return MxMessagePool().NewMessage(); }

void MxReleaseMessage(TMxMessage* message) { MxMessagePool().PutMessage(message); }

void MxReleaseMessageIfAny(TMxMessage* message) {
    if (message) MxReleaseMessage(message);
}

}  // namespace tarvik::runtime
