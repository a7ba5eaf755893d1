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

void TMxMessageDispatcher::Register(TMxMessageNode& node, uint8_t domain) {
    std::unique_lock lock(lock_);
    if (domain != 0) {
        if (domains_[domain]) throw Exception("RegisterDomain: domain ID conflict");
        domains_[domain] = &node;
        node.address_ = 0;
        node.domain_ = domain;
        return;
    }
    size_t index = nodes_.size();
    if (local_count_ < nodes_.size()) {
        for (index = 0; nodes_[index]; ++index) {
        }
        nodes_[index] = &node;
    } else {
        if (nodes_.size() > UINT16_MAX) throw EOutOfResources("MessageDispatcher: no free node address");
        nodes_.push_back(&node);
    }
    node.address_ = static_cast<uint16_t>(index);
    node.domain_ = 0;
    ++local_count_;
}

void TMxMessageDispatcher::Unregister(TMxMessageNode& node) {
    std::unique_lock lock(lock_);
    if (node.domain_ != 0) {
        if (domains_[node.domain_] != &node) throw Exception("UnregisterDomain: domain not registered");
        domains_[node.domain_] = nullptr;
        node.domain_ = 0;
        return;
    }
    if (node.address_ >= nodes_.size() || nodes_[node.address_] != &node)
        throw Exception("MessageDispatcher: node log off failed");
    nodes_[node.address_] = nullptr;
    node.address_ = 0;
    --local_count_;
}

TMxMessageNode* TMxMessageDispatcher::Lookup(const TMxMessage& message) const {
    std::shared_lock lock(lock_);
    if (message.DestDomain != 0) return domains_[message.DestDomain];
    return message.DestNode < nodes_.size() ? nodes_[message.DestNode] : nullptr;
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
    std::shared_lock lock(lock_);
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
