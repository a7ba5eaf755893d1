// Message nodes and the process-wide dispatcher that addresses them by node and domain.
//
// Local nodes (domain 0) get the lowest free address; a domain node stands for a whole remote
// process. Registration is locked; dispatching is not: it reads the address tables through
// atomic entries, and delivery runs on the sender's thread. Each entry counts the deliveries
// passing through it, so that log-off waits for those in flight and a message that meets an
// entry being emptied finds it empty: it is released and the sender told, never delivered to
// a node that is going. A node's Receive must therefore not log nodes on or off itself.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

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
    // Delivery, overridden by nodes that forward: marks the message as arrived in this process and hands it to OnMsgEvent.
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
    // One address: its node and the deliveries under way through it. Entries live as long as
    // the dispatcher, so a sender may count itself in before it knows whether a node is there;
    // each has its own cache line, so senders to different nodes do not share one.
    struct alignas(64) Entry {
        std::atomic<TMxMessageNode*> node{nullptr};
        std::atomic<uint32_t> deliveries{0};  // senders inside, plus kDraining while log-off waits
        TMxMessageNode* Enter() noexcept;
        void Leave() noexcept;
        void Empty() noexcept;  // returns once no delivery to the old node is under way
    };
    static constexpr uint32_t kDraining = uint32_t{1} << 31;

    // The local entries by address, in blocks of 256 made as the list grows and kept until the
    // dispatcher goes, so that a lookup never meets memory that moved.
    using NodeBlock = std::array<Entry, 256>;
    static constexpr uint32_t kMaxNodes = uint32_t{UINT16_MAX} + 1;

    Entry* EntryFor(const TMxMessage& message) noexcept;
    Entry* LocalEntry(uint32_t address) const noexcept;
    TMxMessageNode* LocalAt(uint32_t address) const noexcept;
    void SetLocal(uint32_t address, TMxMessageNode* node);
    mutable std::mutex lock_;  // registration
    std::array<std::unique_ptr<NodeBlock>, kMaxNodes / 256> blocks_;
    std::array<std::atomic<NodeBlock*>, kMaxNodes / 256> published_{};  // blocks_ for lookups
    uint32_t length_ = 0;  // entries in the list, empty ones included
    uint32_t local_count_ = 0;
    std::array<Entry, 256> domains_{};  // entry 0 stays empty
};

void MxCreateMessageDispatcher();
void MxDestroyMessageDispatcher() noexcept;
TMxMessageDispatcher& MxMessageDispatcher();

}  // namespace tarvik::runtime
