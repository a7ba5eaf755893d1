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
std::atomic<TMxMessageDispatcher*> g_dispatcher{nullptr};
}

TMxMessageNode::~TMxMessageNode() {
    if (!dispatcher_) return;
    try {
        LogOff();
    } catch (const std::exception& e) {
        platform::ReportInternalError(e.what());
    }
}

void TMxMessageNode::LogOn(TMxMessageDispatcher& dispatcher, uint8_t domain) {
    if (dispatcher_) throw Exception(std::string(ClassName()) + ".LogOn: node is already logged on");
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
    if (domain_ == 0) message->SourceNode = address_;
    message->SourceDomain = domain_;
    dispatcher_->Dispatch(message);
}

void TMxMessageNode::Receive(TMxMessage* message) {
    if (!OnMsgEvent) throw Exception("TMxMessageNode: OnMsgEvent not assigned");
    message->DestDomain = 0;
    OnMsgEvent(message);
}

TMxMessageNode* TMxMessageDispatcher::LocalAt(uint32_t address) const noexcept {
    const NodeBlock* block = published_[address / 256].load(std::memory_order_acquire);
    return block ? (*block)[address % 256].load(std::memory_order_acquire) : nullptr;
}

void TMxMessageDispatcher::SetLocal(uint32_t address, TMxMessageNode* node) {
    std::unique_ptr<NodeBlock>& block = blocks_[address / 256];
    if (!block) {
        block = std::make_unique<NodeBlock>();
        published_[address / 256].store(block.get(), std::memory_order_release);
    }
    (*block)[address % 256].store(node, std::memory_order_release);
}

void TMxMessageDispatcher::Register(TMxMessageNode& node, uint8_t domain) {
    std::lock_guard lock(lock_);
    if (domain != 0) {
        if (domains_[domain].load(std::memory_order_relaxed)) throw Exception("RegisterDomain: domain ID conflict");
        node.address_ = 0;
        node.domain_ = domain;
        domains_[domain].store(&node, std::memory_order_release);
        return;
    }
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
    if (index == length_) ++length_;
    ++local_count_;
}

void TMxMessageDispatcher::Unregister(TMxMessageNode& node) {
    std::lock_guard lock(lock_);
    if (node.domain_ != 0) {
        if (domains_[node.domain_].load(std::memory_order_relaxed) != &node)
            throw Exception("UnregisterDomain: domain not registered");
        domains_[node.domain_].store(nullptr, std::memory_order_release);
        node.domain_ = 0;
        return;
    }
    if (node.address_ >= length_ || LocalAt(node.address_) != &node)
        throw Exception("MessageDispatcher: node log off failed");
    SetLocal(node.address_, nullptr);
    node.address_ = 0;
    --local_count_;
}

TMxMessageNode* TMxMessageDispatcher::Lookup(const TMxMessage& message) const noexcept {
    if (message.DestDomain != 0) return domains_[message.DestDomain].load(std::memory_order_acquire);
    return LocalAt(message.DestNode);
}

void TMxMessageDispatcher::Dispatch(TMxMessage* message) {
    TMxMessageNode* receiver = Lookup(*message);
    if (!receiver) {
        bool to_domain = message->DestDomain != 0;
        MxReleaseMessage(message);
        throw Exception(to_domain ? "Message receiver domain doesn't exist" : "Message receiver node doesn't exist");
    }
    receiver->Receive(message);
}

uint32_t TMxMessageDispatcher::LocalCount() const {
    std::lock_guard lock(lock_);
    return local_count_;
}

void MxCreateMessageDispatcher() {
    auto* d = new TMxMessageDispatcher;
    TMxMessageDispatcher* expected = nullptr;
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
