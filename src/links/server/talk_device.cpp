// Device drivers: access lock, current service, listener, traces; the device list.
#include "links/server/talk_device.h"

#include "links/link_status.h"
#include "platform/exception.h"
#include "platform/hex_dump.h"
#include "platform/text_format.h"
#include "runtime/message.h"
#include "runtime/queue.h"

namespace tarvik::links {

// The slot's receive callback captures this device, so the driver and slot are recorded only when
// Attach returns 0. A refused attach leaves port_driver_ null, which makes Send answer
// kNotAttached and the destructor skip the detach.
TDeviceDriver::TDeviceDriver(runtime::TMxQueue& server_queue, uint32_t slot, TPortDriver& driver)
    : server_queue_(server_queue) {
    attach_status_ = driver.Attach(slot, [this](const Telegram& t, bool late) { OnFrame(t, late); });
    if (attach_status_ == 0) {
        port_driver_ = &driver;
        slot_index_ = slot;
    }
}

TDeviceDriver::~TDeviceDriver() {
    // Detaching with nullptr removes the callback that captures this object before the object
    // goes. OnFreed runs only after the detach and the Close, so whoever it notifies finds the
    // port free.
    if (port_driver_) {
        port_driver_->Attach(slot_index_, nullptr);
        port_driver_->Close();
    }
    if (OnFreed) OnFreed();
}

void TDeviceDriver::ReleaseWaiters() {
    // Waking both queues resumes the tasks blocked in WaitAccess and the task waiting for the
    // current service's response.
    access_lock_.ReleaseAll();
    if (current_queue_) current_queue_->ReleaseAll();
}

void TDeviceDriver::WaitAccess(runtime::TMxTask& task, int32_t timeout) {
    task.WaitFor(access_lock_, timeout);
}

uint8_t TDeviceDriver::ReleaseAccess(runtime::TMxTask& task) {
    // A task that does not own the lock gets kNoAccess, and the lock stays as it was.
    if (!access_lock_.IsOwner(task)) return kNoAccess;
    access_lock_.Release(task);
    return kStatusOk;
}

void TDeviceDriver::AssignCurrentService(runtime::TMxQueue& queue, uint8_t id) {
    // Only one service can be current, so a second assignment throws instead of replacing the
    // queue a holder is waiting on. ReleaseCurrentService clears it and must be given that same
    // queue.
    if (current_queue_)
        throw Exception(Format("%s.AssignCurrentService: current service is already assigned", ClassName()));
    current_queue_ = &queue;
    current_service_ = id;
}

void TDeviceDriver::ReleaseCurrentService(runtime::TMxQueue& queue) {
    if (&queue != current_queue_)
        throw Exception(Format("%s.ReleaseCurrentService: wrong current service queue", ClassName()));
    // A command byte is 0..255, so -1 matches no received frame and nothing counts as an answer
    // until the next assignment.
    current_service_ = -1;
    current_queue_ = nullptr;
}

void TDeviceDriver::SettleReceive() {
    if (port_driver_) port_driver_->SettleReceive();
}

uint8_t TDeviceDriver::Send(runtime::TMxTask& task, const Telegram& telegram) {
    if (!port_driver_) return kNotAttached;
    if (!access_lock_.IsOwner(task)) return kNoAccess;
    // The checks run in order: attachment, lock ownership, then the filter. The filter works on a
    // copy, so the caller's telegram is never changed, and a blocked telegram returns the filter's
    // status unsent.
    Telegram filtered = telegram;
    bool blocked = false;
    uint8_t status = FilterSend(filtered, 255, blocked);
    if (blocked) return status;
    // Status polls (byte 1 is 3) would flood the trace.
    if (OnTrace && !(filtered.size() >= 2 && static_cast<uint8_t>(filtered[1]) == 3))
        OnTrace(256 + static_cast<uint8_t>(filtered[0]), port_driver_->PortName + " - Tx: " + HexDump(filtered) + " ");
    // Transmit traces use code 256 plus the first byte, and receive traces use 512 plus it. For
    // example, a first byte of 0x10 gives 272 on send and 528 on receive.
    return port_driver_->Send(slot_index_, filtered);
}

void TDeviceDriver::SetListener(uint16_t node, uint8_t domain, uint8_t kind) {
    has_listener_ = true;
    listener_node_ = node;
    listener_domain_ = domain;
    listener_kind_ = kind;
}

void TDeviceDriver::OnFrame(const Telegram& received, bool late) {
    Telegram telegram = received;
    if (OnTrace && !telegram.empty())
        OnTrace(512 + static_cast<uint8_t>(telegram[0]), port_driver_->PortName + " - Rx: " + HexDump(telegram) + " ");
    bool blocked = false;
    FilterReceive(telegram, 255, blocked);
    if (blocked || telegram.empty()) return;
    // A frame answers the current service when its first byte equals current_service_. Only a
    // frame that is not late goes to the current queue; other command bytes and late answers go to
    // the listener, or are dropped when there is none.
    const bool answers_current = static_cast<uint8_t>(telegram[0]) == current_service_;
    // It began before the request went out: whatever it is, it is not that request's answer.
    if (answers_current && late && OnTrace)
        OnTrace(kTraceWarning, Format("***WARNING: %s - Rx: %s arrived while its request was sent; not taken as the answer",
                                      port_driver_->PortName, HexDump(telegram)));
    if (answers_current && !late) {
        // An answer that arrives with no current queue is dropped.
        if (current_queue_) {
            runtime::TMxMessage* message = runtime::MxNewMessage();
            message->SetText(telegram);
            current_queue_->PutMessage(message);
        }
    } else if (has_listener_) {
        runtime::TMxMessage* message = runtime::MxNewMessage();
        message->SetText(telegram);
        message->SetDestination(listener_node_, listener_domain_, listener_kind_);
        try {
            server_queue_.SendMessage(message);
        } catch (const Exception&) {
            // The listener is gone; the dispatcher has released the message.
        }
    }
}

void TTalkDeviceList::Add(std::shared_ptr<TTalkDevice> device) {
    // Index is the position at append time. Remove only empties entries, so each index stays
    // unique and keeps naming the same device.
    device->Index = static_cast<uint32_t>(devices_.size());
    devices_.push_back(std::move(device));
}

void TTalkDeviceList::Remove(const TTalkDevice& device) {
    // Resetting instead of erasing keeps positions fixed. The device itself lives on while any
    // other shared owner holds it.
    for (auto& entry : devices_)
        if (entry.get() == &device) entry.reset();
}

std::shared_ptr<TTalkDevice> TTalkDeviceList::Get(uint32_t index) const {
    // An index past the end and an emptied entry both give null.
    return index < devices_.size() ? devices_[index] : nullptr;
}

std::shared_ptr<TTalkDevice> TTalkDeviceList::FindByName(const std::string& name) const {
    // Empty entries are skipped, and the first device with that name is returned.
    for (const auto& entry : devices_)
        if (entry && entry->Name == name) return entry;
    return nullptr;
}

}  // namespace tarvik::links
