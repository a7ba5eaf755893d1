// The port driver base: open state, slots and the status checks common to all links.
#include "links/port_driver.h"

#include "links/link_status.h"

namespace tarvik::links {

// The slot count is fixed for the driver's life; Attach, Send and Deliver all measure indices
// against it.
TPortDriver::TPortDriver(uint32_t slot_count, std::string type_name)
    : type_name_(std::move(type_name)), slot_count_(slot_count) {}

// A second Open while open keeps the first scheduler and manager. Refilling the table with empty
// callbacks clears any receiver attached before Open.
void TPortDriver::Open(runtime::TMxScheduler& scheduler, runtime::TThreadManager& manager) {
    if (is_open_) return;
    scheduler_ = &scheduler;
    thread_manager_ = &manager;
    receive_slots_.assign(slot_count_, nullptr);
    is_open_ = true;
}

// Emptying the slot table detaches every receiver, so after a reopen each must attach again.
void TPortDriver::Close() {
    if (!is_open_) return;
    is_open_ = false;
    receive_slots_.clear();
    scheduler_ = nullptr;
}

// Works whether open or not, because the table is sized on demand. An empty callback detaches and
// returns kStatusOk even if the slot was free; a second receiver on an occupied slot gets
// kSlotOccupied and the first stays.
uint8_t TPortDriver::Attach(uint32_t index, ReceiveSlot receive) {
    if (index >= slot_count_) return kSlotOutOfRange;
    if (receive_slots_.size() != slot_count_) receive_slots_.assign(slot_count_, nullptr);
    if (!receive) {
        receive_slots_[index] = nullptr;
        return kStatusOk;
    }
    if (receive_slots_[index]) return kSlotOccupied;
    receive_slots_[index] = std::move(receive);
    return kStatusOk;
}

// SendFrame therefore only sees an open driver and an index below SlotCount.
uint8_t TPortDriver::Send(uint32_t index, const Telegram& telegram) {
    if (!is_open_) return kDriverNotOpen;
    if (index >= slot_count_) return kSlotOutOfRange;
    return SendFrame(index, telegram);
}

// A telegram for an unattached or out-of-range slot, or one arriving after Close, is dropped
// without notice.
void TPortDriver::Deliver(uint32_t index, const Telegram& telegram, bool late) {
    if (index < receive_slots_.size() && receive_slots_[index]) receive_slots_[index](telegram, late);
}

}  // namespace tarvik::links
