// The two log rings and their custom command.
#include "sim/logs/log_rings.h"

#include "sim/controller/sim_status.h"

namespace tarvik::sim {

namespace {

Bytes Reply(uint8_t status) { return Bytes{kLogCommand, status}; }

// What the race fault logs: a following error, and a message of the motion module.
LogEntry RaceEntry(LogRing ring, OperatingTime at) {
    return ring == LogRing::Errors ? LogEntry{4097, 0x21, at, {}} : LogEntry{4097, 0x103, at, {7, 0}};
}

}  // namespace

LogRings::LogRings(Memory& memory, uint32_t below) : memory_(memory) {
    // Each ring starts on a word; the message ring lies below the error ring.
    const uint32_t word = memory.DataSize(), incr = memory.AddrIncrement() ? memory.AddrIncrement() : 1;
    const uint32_t stride = (kLogRingBytes + word - 1) / word * word;
    const MemoryMap& map = memory.Map();
    const uint32_t below_bytes = (below - map.ram_base) / incr * word;
    const uint32_t first = below_bytes - 2 * stride;
    rings_[0].address = memory.Advance(map.ram_base, first);
    rings_[1].address = memory.Advance(map.ram_base, first + stride);
}

Bytes LogRings::Answer(const Bytes& request) {
    if (request.size() != 2) return Reply(kBadLength);
    Bytes out = Reply(0);
    switch (request[1]) {
        case 0x01:
            out.push_back(0x01);
            out.push_back(kLogEntryBytes);
            return out;
        case 0x02:
            for (const Ring& r : rings_) {
                PutLittleEndian(out, r.address, 3);
                PutLittleEndian(out, kLogRingBytes, 2);
            }
            return out;
        case 0x03:
            if (++pointer_reads_ == failing_pointer_read_) return Reply(kBadAddress);
            for (const Ring& r : rings_) {
                PutLittleEndian(out, r.pointer, 2);
                PutLittleEndian(out, r.count, 2);
            }
            race_armed_ = race_entries_ > 0;
            return out;
        default: return Reply(kUnknownCommand);
    }
}

void LogRings::Log(LogRing ring, const LogEntry& entry) {
    Ring& r = rings_[Index(ring)];
    Bytes slot;
    for (uint32_t word : {uint32_t{entry.id}, uint32_t{entry.code}, entry.time.ms & 0xFFFF, entry.time.ms >> 16,
                          entry.time.hours & 0xFFFF, entry.time.hours >> 16, uint32_t{entry.ext[0]}, uint32_t{entry.ext[1]}})
        PutLittleEndian(slot, word, 2);
    // The slot's address: whole words, so the entry size must be a multiple of the word size
    // for the slot to start on one; otherwise the ring is written from its start as one block.
    const uint32_t word = memory_.DataSize();
    if (r.pointer % word == 0) {
        memory_.Write(memory_.Advance(r.address, r.pointer), slot.data(), slot.size());
    } else {
        Bytes all;
        memory_.Read(r.address, (kLogRingBytes + word - 1) / word * word, all);
        std::copy(slot.begin(), slot.end(), all.begin() + r.pointer);
        memory_.Write(r.address, all.data(), all.size());
    }
    r.pointer = static_cast<uint16_t>((r.pointer + kLogEntryBytes) % kLogRingBytes);
    if (r.count < kLogSlots) ++r.count;
}

bool LogRings::Inside(const Ring& ring, uint32_t address) const noexcept {
    const uint32_t word = memory_.DataSize(), incr = memory_.AddrIncrement() ? memory_.AddrIncrement() : 1;
    return address >= ring.address && address < ring.address + (kLogRingBytes + word - 1) / word * incr;
}

void LogRings::BeforeBlockRead(uint32_t address, OperatingTime now) {
    if (!race_armed_) return;
    for (size_t i = 0; i < rings_.size(); ++i) {
        if (!Inside(rings_[i], address)) continue;
        race_armed_ = false;
        const auto ring = static_cast<LogRing>(i);
        for (uint32_t n = 0; n < race_entries_; ++n) {
            OperatingTime at = now;
            at.ms += n;  // each its own millisecond
            if (at.ms >= kMsPerHour) at = {at.hours + 1, at.ms - kMsPerHour};
            Log(ring, RaceEntry(ring, at));
        }
        race_entries_ = 0;  // once per run
        return;
    }
}

}  // namespace tarvik::sim
