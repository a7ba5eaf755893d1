// Message queues: a task control whose waiters pass while messages are queued.
//
// One lock (the control's) guards both the message list and the waiting ring, so a message
// that arrives between a waiter's check and its suspension cannot be missed.
#pragma once

#include <cstdint>
#include <memory>

#include "runtime/message_node.h"
#include "runtime/task_control.h"

namespace tarvik::runtime {

class TMxMessage;

class TMxQueue final : public TMxTaskControl {
public:
    TMxQueue() = default;
    // Releases the waiters, logs off and returns the queued messages to the pool.
    ~TMxQueue() override;

    // Logs on to the process-wide dispatcher; the node's address is the queue's address.
    TMxMessageNode& LogOn(uint8_t domain = 0);
    void LogOff();
    TMxMessageNode* Node() const noexcept { return node_.get(); }

    // Any thread. The head waiter, if any, is resumed: one waiter per message.
    void PutMessage(TMxMessage* message);
    // Takes the oldest message, or nullptr when empty; the caller owns it.
    TMxMessage* GetMessage();
    // Sends through this queue's node, so the message carries it as source.
    void SendMessage(TMxMessage* message);
    void Wait(TMxTask& task, int32_t timeout) override;
    uint32_t MessageCount() const;

private:
    TMxMessage* first_ = nullptr;
    TMxMessage* last_ = nullptr;
    uint32_t message_count_ = 0;
    std::unique_ptr<TMxMessageNode> node_;
};

}  // namespace tarvik::runtime
