// The block reader and the block writer.
#include "talk/block_transfer.h"

#include <algorithm>
#include <cstring>

#include "links/link_status.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_client.h"

namespace tarvik::talk {

// --- shared ------------------------------------------------------------------------------------

TBlockTransfer::TBlockTransfer() : actor_(CurrentTalkClient().NewActor()) {
    // When the actor's execution ends, control comes to Completed. It finds the first failed
    // record, then runs the subclass's Finished and OnDone.
    actor_->OnDone = [this](TTalkActor&) { Completed(); };
}

TBlockTransfer::~TBlockTransfer() {
    // The actor goes back to the client only while a client still exists. Otherwise the unique_ptr
    // frees it along with this object.
    if (TalkClientExists()) CurrentTalkClient().RetireActor(std::move(actor_));
}

TBasicTalkService* TBlockTransfer::Service() const {
    // The service is looked up by its number on every call, so a service that has gone answers
    // nullptr instead of a stale pointer. A number of 0 means unbound.
    return service_number_ ? dynamic_cast<TBasicTalkService*>(TalkServiceById(service_number_)) : nullptr;
}

void TBlockTransfer::Raise(const char* operation, const char* what) const {
    throw Exception(Format("%s.%s: %s", ClassName(), operation, what));
}

void TBlockTransfer::RaiseIfBusy(const char* operation) const {
    if (actor_->IsBusy()) Raise(operation, "actor is busy");
}

void TBlockTransfer::ClearBinding() {
    actor_->Clear();
    service_number_ = 0;
    start_address_ = 0;
    error_status_ = 0;
}

TBasicTalkService& TBlockTransfer::Bind(TBasicTalkService& service, const char* operation) {
    // The online check comes before the number is stored, so a refused Bind leaves the transfer
    // unbound as Clear left it.
    if (!service.Online()) Raise(operation, "device is not online");
    service_number_ = service.Number();
    return service;
}

TBasicTalkService& TBlockTransfer::BoundService(const char* operation) const {
    TBasicTalkService* service = Service();
    if (!service) Raise(operation, "not initialized");
    return *service;
}

void TBlockTransfer::Completed() {
    error_status_ = 0;
    actor_->Reset();
    // RecordStatus is the subclass hook, so the reader can fail a record whose status is 0. The
    // loop stops at the first nonzero status, which ErrorStatus then keeps.
    for (uint32_t i = 0; i < actor_->Count(); ++i, actor_->Next()) {
        const uint8_t status = RecordStatus();
        if (status != 0) {
            error_status_ = status;
            break;
        }
    }
    // The cursor goes back to the first record whatever record the scan stopped at, so Read starts
    // with the first block.
    actor_->Reset();
    Finished();
    CallDone();
}

// --- reader ------------------------------------------------------------------------------------

void TBlockReader::Clear() {
    RaiseIfBusy("Clear");
    ClearBinding();
    read_buffer_.clear();
    size_ = 0;
}

void TBlockReader::Put(TBasicTalkService& service, uint32_t address, uint32_t size) {
    RaiseIfBusy("Put");
    // Clear drops the records of any earlier Put, so each Put describes exactly one range.
    Clear();
    Bind(service, "Put");
    const TTalkGeometry g = service.Geometry();
    // The size must be a whole number of data words. With DataSize 4, a size of 10 raises. The
    // number is zeroed first, so the reader stays unbound after the error.
    if (size % g.DataSize != 0) {
        service_number_ = 0;
        Raise("Put", "data word size error");
    }
    start_address_ = address;
    size_ = size;
    max_chunk_ = service.ReadBlock().GetMaxSize();
    // The range is split into blocks no longer than the service's longest read. For example, size
    // 600 with a max chunk of 250 gives blocks of 250, 250 and 100.
    for (uint32_t left = size; left > 0;) {
        const uint32_t chunk = std::min(max_chunk_, left);
        service.ReadBlock().Add(*actor_, address, static_cast<uint8_t>(chunk), 0);
        // The address advances in words, not bytes. With DataSize 2 and AddrIncrement 1, a 64-byte
        // chunk moves it by 32.
        address += chunk / g.DataSize * g.AddrIncrement;
        left -= chunk;
    }
}

void TBlockReader::Execute() {
    RaiseIfBusy("Execute");
    BoundService("Execute");
    // Bytes left from an earlier execution are dropped, so reads come only from the new answers.
    read_buffer_.clear();
    ExecuteActor();
}

void TBlockReader::Reset() {
    RaiseIfBusy("Reset");
    actor_->Reset();
    read_buffer_.clear();
}

// A block that answered fewer bytes than it asked for is no success: the bytes after it would
// be read from the wrong place.
uint8_t TBlockReader::RecordStatus() {
    // A record the controller or link already failed keeps its own status. Only a record that
    // succeeded is checked for a short answer.
    const uint8_t status = actor_->Status();
    if (status != 0) return status;
    TBlockRecord record;
    actor_->GetData(sizeof record, &record);
    return record.Data.Length < record.Count ? links::kMalformed : 0;
}

void TBlockReader::Finished() { read_buffer_.clear(); }

uint32_t TBlockReader::Read(void* target, uint32_t length) {
    RaiseIfBusy("Read");
    auto* out = static_cast<char*>(target);
    uint32_t copied = 0;
    while (copied < length) {
        if (read_buffer_.empty()) {
            // Once every record has been consumed, the loop ends early and Read answers fewer
            // bytes than asked.
            if (actor_->Index() >= actor_->Count()) break;
            TBlockRecord record;
            actor_->GetData(sizeof record, &record);
            // No more than Count bytes are taken from a record, and fewer when the answer was
            // shorter.
            read_buffer_.assign(record.Data.Bytes, std::min(record.Data.Length, record.Count));
            actor_->Next();
            continue;
        }
        const uint32_t take = std::min<uint32_t>(length - copied, static_cast<uint32_t>(read_buffer_.size()));
        std::memcpy(out + copied, read_buffer_.data(), take);
        // Only the bytes copied are erased, so the rest of this block stays for the next Read.
        read_buffer_.erase(0, take);
        copied += take;
    }
    return copied;
}

std::string TBlockReader::ReadString(uint32_t length) {
    std::string text(length, '\0');
    // The string is allocated at full length, then cut to the number of bytes Read actually
    // delivered.
    text.resize(Read(text.data(), length));
    return text;
}

// --- writer ------------------------------------------------------------------------------------

void TBlockWriter::Clear() {
    RaiseIfBusy("Clear");
    ClearBinding();
    send_buffer_.clear();
    total_ = 0;
}

void TBlockWriter::Put(TBasicTalkService& service, uint32_t address, bool to_flash) {
    RaiseIfBusy("Put");
    Clear();
    Bind(service, "Put");
    to_flash_ = to_flash;
    // next_address_ starts at the range start and advances past each block as it is queued.
    start_address_ = next_address_ = address;
    // The longest chunk depends on whether the bytes go to flash or to RAM.
    max_chunk_ = to_flash ? service.WriteFlashBlock().GetMaxSize() : service.WriteBlock().GetMaxSize();
}

void TBlockWriter::PutData(const void* data, uint32_t count) {
    BoundService("PutData");
    // Total counts every byte handed in, including bytes still waiting in the send buffer.
    total_ += count;
    const char* bytes = static_cast<const char*>(data);
    while (count > 0) {
        // Each step fills the buffer only up to max_chunk_. For example, max 64 with 40 buffered
        // and count 100 takes 24 and flushes, then takes 64 and flushes, and 12 bytes stay
        // buffered.
        const uint32_t take = std::min<uint32_t>(count, max_chunk_ - static_cast<uint32_t>(send_buffer_.size()));
        send_buffer_.append(bytes, take);
        bytes += take;
        count -= take;
        if (send_buffer_.size() >= max_chunk_) PutSendBuffer();
    }
}

void TBlockWriter::PutString(std::string_view text) {
    if (!text.empty()) PutData(text.data(), static_cast<uint32_t>(text.size()));
}

void TBlockWriter::Execute() {
    RaiseIfBusy("Execute");
    BoundService("Execute");
    // A partly filled buffer is sent as a last, shorter block before the actor runs.
    if (!send_buffer_.empty()) PutSendBuffer();
    ExecuteActor();
}

void TBlockWriter::PutSendBuffer() {
    TBasicTalkService& service = BoundService("PutSendBuffer");
    const TTalkGeometry g = service.Geometry();
    // The check comes before anything is queued, so on this error the buffer and next_address_
    // stay unchanged.
    if (send_buffer_.size() % g.DataSize != 0) Raise("PutSendBuffer", "data word size error");
    (to_flash_ ? service.WriteFlashBlock() : service.WriteBlock()).Add(*actor_, next_address_, send_buffer_, 0);
    next_address_ += static_cast<uint32_t>(send_buffer_.size()) / g.DataSize * g.AddrIncrement;
    send_buffer_.clear();
}

}  // namespace tarvik::talk
