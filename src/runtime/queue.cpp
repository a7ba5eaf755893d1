// The message queue: messages in arrival order, one waiting task resumed per message.
#include "runtime/queue.h"

#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "runtime/message.h"

namespace tarvik::runtime {

TMxQueue::~TMxQueue() {
    ReleaseAll();
    // Logging off here, with LogOff emptying the entry and waiting for deliveries in flight, stops
    // any further PutMessage before the remaining messages are drained.
    node_.reset();  // logs off
    while (TMxMessage* m = GetMessage()) {
        try {
            // Each queued message goes back to the pool; a failed release is reported and the
            // drain goes on with the next one.
            MxReleaseMessage(m);
        } catch (const std::exception& e) {
            platform::ReportInternalError(e.what());
        }
    }
}

TMxMessageNode& TMxQueue::LogOn(uint8_t domain) {
    if (node_) throw Exception("TMxQueue.LogOn: Queue is already logged on");
    auto node = std::make_unique<TMxMessageNode>();
    // Arriving messages are queued on the sender's thread; the lambda holds this, so the node must
    // go before the queue, as the destructor ensures.
    node->OnMsgEvent = [this](TMxMessage* m) { PutMessage(m); };
    node->LogOn(MxMessageDispatcher(), domain);
    // node_ is set only after LogOn succeeds; when it raises, the unique_ptr frees the node
    // unregistered.
    node_ = std::move(node);
    return *node_;
}

void TMxQueue::LogOff() {
    if (!node_) throw Exception("TMxQueue.LogOff: Queue is not logged on");
    node_->LogOff();
    node_.reset();
}

void TMxQueue::PutMessage(TMxMessage* message) {
    std::lock_guard lock(lock_);
    // Only an Owned message may be queued; a double post fails here with the list unchanged.
    if (!message->Transition(TMessageState::Owned, TMessageState::Queued)) throw Exception("PutMessage Error");
    message->next_ = nullptr;
    if (last_) last_->next_ = message; else first_ = message;
    last_ = message;
    ++message_count_;
    // This runs under lock_, so a Wait cannot check the count between the append and the hand-off
    // to a waiting task.
    if (TMxTask* waiter = Head()) DequeueAndResume(*waiter, TWaitResult::Satisfied);
}

TMxMessage* TMxQueue::GetMessage() {
    std::lock_guard lock(lock_);
    TMxMessage* m = first_;
    if (!m) return nullptr;
    first_ = m->next_;
    if (!first_) last_ = nullptr;
    m->next_ = nullptr;
    --message_count_;
    // The taker now owns the message and must release or send it.
    m->Transition(TMessageState::Queued, TMessageState::Owned);
    return m;
}

void TMxQueue::SendMessage(TMxMessage* message) {
    if (!node_) throw Exception("TMxQueue.SendMessage: Queue is not logged on");
    node_->SendMessage(message);
}

void TMxQueue::Wait(TMxTask& task, int32_t timeout) {
    std::lock_guard lock(lock_);
    // Taking the same lock as PutMessage means a message arriving at the same moment is either
    // already counted here or finds the task already waiting.
    WaitOrEnqueue(task, timeout, message_count_ > 0);
}

uint32_t TMxQueue::MessageCount() const {
    std::lock_guard lock(lock_);
    return message_count_;
}

}  // namespace tarvik::runtime
