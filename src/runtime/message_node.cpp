// Node log-on and log-off, sending, and the dispatcher's address tables.
#include "runtime/message_node.h"

#include <atomic>
#include <mutex>
#include <string>

#include "platform/diagnostics.h"
#include "platform/exception.h"
#include "runtime/message.h"

namespace tarvik::runtime {
namespace {
// The process-wide dispatcher, null until MxCreateMessageDispatcher and again after
// MxDestroyMessageDispatcher.
std::atomic<TMxMessageDispatcher*> g_dispatcher{nullptr};
}

TMxMessageNode::~TMxMessageNode() {
    // A node that was never logged on, or already logged off, has nothing to undo; a LogOff
    // failure is reported rather than thrown, because it would otherwise leave a destructor.
    if (!dispatcher_) return;
    try {
        LogOff();
    } catch (const std::exception& e) {
        platform::ReportInternalError(e.what());
    }
}

void TMxMessageNode::LogOn(TMxMessageDispatcher& dispatcher, uint8_t domain) {
    if (dispatcher_) throw Exception(std::string(ClassName()) + ".LogOn: node is already logged on");
    // Register runs before dispatcher_ is set, so when it raises (domain conflict, no free
    // address) the node stays not logged on.
    dispatcher.Register(*this, domain);
    dispatcher_ = &dispatcher;
}

void TMxMessageNode::LogOff() {
    if (!dispatcher_) throw Exception(std::string(ClassName()) + ".LogOff: node is not logged on");
    dispatcher_->Unregister(*this);
    dispatcher_ = nullptr;
}

void TMxMessageNode::SendMessage(TMxMessage* message) {
    if (!dispatcher_) throw Exception(std::string(ClassName()) + ".SendMessage: node is not logged on");
    // Only a local node stamps its own address; a domain node leaves SourceNode as the message
    // carries it.
    if (domain_ == 0) message->SourceNode = address_;
    message->SourceDomain = domain_;
    dispatcher_->Dispatch(message);
}

void TMxMessageNode::Receive(TMxMessage* message) {
    if (!OnMsgEvent) throw Exception("TMxMessageNode: OnMsgEvent not assigned");
    // Clearing DestDomain marks the message as arrived in this process before the handler sees it.
    message->DestDomain = 0;
    OnMsgEvent(message);
}

// Counting in before looking and emptying before counting (both sequentially consistent) means
// that either the sender sees the entry empty or log-off sees the sender inside and waits.
TMxMessageNode* TMxMessageDispatcher::Entry::Enter() noexcept {
    deliveries.fetch_add(1, std::memory_order_seq_cst);
    TMxMessageNode* receiver = node.load(std::memory_order_seq_cst);
    // With no node there, the count just taken is given back at once, so a log-off in progress is
    // not kept waiting by this sender.
    if (!receiver) Leave();
    return receiver;
}

void TMxMessageDispatcher::Entry::Leave() noexcept {
    // fetch_sub returns the old value: kDraining|1 means this was the last sender inside while a
    // log-off waits, and only that one notifies. With two senders inside during draining, the
    // first sees kDraining|2 and stays silent; the second sees kDraining|1 and wakes the waiter.
    if (deliveries.fetch_sub(1, std::memory_order_acq_rel) == (kDraining | 1)) deliveries.notify_all();
}

void TMxMessageDispatcher::Entry::Empty() noexcept {
    node.store(nullptr, std::memory_order_seq_cst);
    // The flag is set and the result kept; the loop ends once only the flag is left, meaning no
    // sender is inside.
    uint32_t seen = deliveries.fetch_or(kDraining, std::memory_order_seq_cst) | kDraining;
    while (seen != kDraining) {
        deliveries.wait(seen, std::memory_order_acquire);
        seen = deliveries.load(std::memory_order_acquire);
    }
    // Clearing the flag leaves the count at zero, so a later node registered at this entry starts
    // clean.
    deliveries.fetch_and(~kDraining, std::memory_order_relaxed);
}

TMxMessageDispatcher::Entry* TMxMessageDispatcher::LocalEntry(uint32_t address) const noexcept {
    // The block is address / 256 and the entry address % 256: address 300 is block 1, entry 44. An
    // unpublished block means no node ever had that address.
    NodeBlock* block = published_[address / 256].load(std::memory_order_acquire);
    return block ? &(*block)[address % 256] : nullptr;
}

TMxMessageNode* TMxMessageDispatcher::LocalAt(uint32_t address) const noexcept {
    const Entry* entry = LocalEntry(address);
    return entry ? entry->node.load(std::memory_order_acquire) : nullptr;
}

void TMxMessageDispatcher::SetLocal(uint32_t address, TMxMessageNode* node) {
    std::unique_ptr<NodeBlock>& block = blocks_[address / 256];
    if (!block) {
        block = std::make_unique<NodeBlock>();
        // The block is published only once it is fully built; the release store pairs with the
        // acquire load in LocalEntry, so a lookup never sees a half-made block.
        published_[address / 256].store(block.get(), std::memory_order_release);
    }
    (*block)[address % 256].node.store(node, std::memory_order_release);
}

void TMxMessageDispatcher::Register(TMxMessageNode& node, uint8_t domain) {
    std::lock_guard lock(lock_);
    if (domain != 0) {
        // One node per domain id; a domain node's address is always 0.
        if (domains_[domain].node.load(std::memory_order_relaxed))
            throw Exception("RegisterDomain: domain ID conflict");
        node.address_ = 0;
        node.domain_ = domain;
        domains_[domain].node.store(&node, std::memory_order_release);
        return;
    }
    // By default a new node is appended at length_. When local_count_ < length_ there is a hole,
    // and the scan takes the lowest empty address: with nodes at 0, 1 and 2 and node 1 logged off,
    // length_ is 3, the count 2, and the scan stops at 1.
    uint32_t index = length_;
    if (local_count_ < length_) {
        for (index = 0; LocalAt(index); ++index) {
        }
    } else if (length_ == kMaxNodes) {
        throw EOutOfResources("MessageDispatcher: no free node address");
    }
    SetLocal(index, &node);  // may fail making a block: the node is then left as it was
    node.address_ = static_cast<uint16_t>(index);
    node.domain_ = 0;
    // The list grows only when the new node was appended, not when it filled a hole.
    if (index == length_) ++length_;
    ++local_count_;
}

void TMxMessageDispatcher::Unregister(TMxMessageNode& node) {
    std::lock_guard lock(lock_);
    if (node.domain_ != 0) {
        if (domains_[node.domain_].node.load(std::memory_order_relaxed) != &node)
            throw Exception("UnregisterDomain: domain not registered");
        domains_[node.domain_].Empty();
        node.domain_ = 0;
        return;
    }
    // A stale or foreign address is refused before its entry is emptied.
    if (node.address_ >= length_ || LocalAt(node.address_) != &node)
        throw Exception("MessageDispatcher: node log off failed");
    LocalEntry(node.address_)->Empty();
    node.address_ = 0;
    --local_count_;
}

TMxMessageDispatcher::Entry* TMxMessageDispatcher::EntryFor(const TMxMessage& message) noexcept {
    // A nonzero DestDomain selects the domain table; domain 0 always means a local node.
    if (message.DestDomain != 0) return &domains_[message.DestDomain];
    return LocalEntry(message.DestNode);
}

void TMxMessageDispatcher::Dispatch(TMxMessage* message) {
    Entry* entry = EntryFor(*message);
    TMxMessageNode* receiver = entry ? entry->Enter() : nullptr;
    if (!receiver) {
        bool to_domain = message->DestDomain != 0;
        // to_domain is read first because releasing zeroes the header; the message is back in the
        // pool, so the sender must not release it again.
        MxReleaseMessage(message);
        throw Exception(to_domain ? "Message receiver domain doesn't exist" : "Message receiver node doesn't exist");
    }
    // Leave also runs when Receive raises, so a log-off waiting on this entry is not blocked
    // forever.
    struct LeaveOnReturn {
        Entry& entry;
        ~LeaveOnReturn() { entry.Leave(); }
    } leave{*entry};
    receiver->Receive(message);
}

uint32_t TMxMessageDispatcher::LocalCount() const {
    std::lock_guard lock(lock_);
    return local_count_;
}

void MxCreateMessageDispatcher() {
    auto* d = new TMxMessageDispatcher;
    TMxMessageDispatcher* expected = nullptr;
    // Only the first creation installs its dispatcher; a later call deletes its own and raises.
    if (!g_dispatcher.compare_exchange_strong(expected, d)) {
        delete d;
        throw Exception("MxCreateMessageDispatcher: dispatcher already exists");
    }
}

void MxDestroyMessageDispatcher() noexcept { delete g_dispatcher.exchange(nullptr); }

TMxMessageDispatcher& MxMessageDispatcher() {
    TMxMessageDispatcher* d = g_dispatcher.load(std::memory_order_acquire);
    if (!d) throw Exception("MxMessageDispatcher: dispatcher not created");
    return *d;
}

}  // namespace tarvik::runtime
