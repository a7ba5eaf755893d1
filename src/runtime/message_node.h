// Message nodes and the process-wide dispatcher that addresses them by node and domain.
//
// Local nodes (domain 0) get the lowest free address; a domain node stands for a whole remote
// process. Lookups take the registration lock shared; delivery runs outside it, on the sender's
// thread. A node is logged on before anyone sends to it and logged off only when nobody can.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <vector>

namespace tarvik::runtime {

class TMxMessage;
class TMxMessageDispatcher;

class TMxMessageNode {
public:
    TMxMessageNode() = default;
    virtual ~TMxMessageNode();  // logs off
    TMxMessageNode(const TMxMessageNode&) = delete;
    TMxMessageNode& operator=(const TMxMessageNode&) = delete;

    virtual const char* ClassName() const noexcept { return "TMxMessageNode"; }
    uint16_t Address() const noexcept { return address_; }
    uint8_t Domain() const noexcept { return domain_; }
    TMxMessageDispatcher* Dispatcher() const noexcept { return dispatcher_; }

    void LogOn(TMxMessageDispatcher& dispatcher, uint8_t domain);
    void LogOff();
    // Stamps the source address (a domain node keeps the source node the message carries).
    void SendMessage(TMxMessage* message);

    // Receives a message on the sender's thread.
    std::function<void(TMxMessage*)> OnMsgEvent;
    // Slot 0: marks the message as arrived in this process and hands it to OnMsgEvent.
    virtual void Receive(TMxMessage* message);

private:
    friend class TMxMessageDispatcher;
    uint16_t address_ = 0;
    uint8_t domain_ = 0;
    TMxMessageDispatcher* dispatcher_ = nullptr;
};

class TMxMessageDispatcher {
public:
    void Register(TMxMessageNode& node, uint8_t domain);
    void Unregister(TMxMessageNode& node);
    // Delivers to the addressed node, or releases the message and raises.
    void Dispatch(TMxMessage* message);
    uint32_t LocalCount() const;

private:
    TMxMessageNode* Lookup(const TMxMessage& message) const;
    mutable std::shared_mutex lock_;
    std::vector<TMxMessageNode*> nodes_;
    uint32_t local_count_ = 0;
    std::array<TMxMessageNode*, 256> domains_{};  // entry 0 stays empty
};

void MxCreateMessageDispatcher();
void MxDestroyMessageDispatcher() noexcept;
TMxMessageDispatcher& MxMessageDispatcher();

}  // namespace tarvik::runtime
