// The simulated oscilloscope: set-up, sampling into the RAM ring buffers, triggers, events.
#include "sim/scope/scope_engine.h"

#include <algorithm>
#include <bit>

#include "sim/controller/memory.h"
#include "sim/controller/sim_status.h"
#include "sim/motor/motor_variables.h"
#include "sim/scope/scope_trigger.h"

namespace tarvik::sim {

namespace {

// Every answer starts with the command byte and a status byte; an error answer stops there, while
// a successful query appends its data after them.
Bytes Reply(uint8_t command, uint8_t status) { return Bytes{command, status}; }

// The number in `size` bytes of a request from `at` on (at most 3 bytes are asked for).
uint32_t LE(const Bytes& bytes, size_t at, size_t size) {
    return static_cast<uint32_t>(LittleEndianValue(bytes.data() + at, size));
}

// Bytes per sample from a size code: log2 of the code without bit 7, 1 to 6; 0 when the code
// names no such size.
uint8_t SizeOfCode(uint8_t code) {
    // Bit 7 only marks the byte as a size code, and masking it off must leave exactly one set bit
    // whose position is the size: for example, 0x84 leaves 0x04, countr_zero gives 2, so each
    // sample is 2 bytes.
    const unsigned bits = code & 0x7Fu;
    // Two or more bits set, or none at all (a bare 0x80), names no size.
    if (!std::has_single_bit(bits)) return 0;
    const int size = std::countr_zero(bits);
    // Bit 0 alone (0x81) gives 0 and is refused, bit 7 cannot remain after the mask, and 0xC0
    // gives 6, the widest size.
    return size >= 1 && size <= 6 ? static_cast<uint8_t>(size) : 0;
}

// Samples looked at for the end of a recording that is done at once (fault "end-before-arm"),
// so that a trigger that never fires cannot hold the answer for ever.
constexpr uint64_t kEarlyEndLimit = 1u << 18;

// Consumes one recording of a fault; true when this recording has it.
bool Spend(uint32_t& count) {
    // A count of 0 means the fault is off for this recording.
    if (count == 0) return false;
    // kEveryRecording is never counted down, so such a fault spoils every arm; a count of 2 spoils
    // the next two arms and then reads 0.
    if (count != ScopeFaults::kEveryRecording) --count;
    return true;
}

}  // namespace

ScopeEngine::ScopeEngine(Memory& memory, uint8_t address_bytes, ScopeSource& source, ScopeFaults faults)
    : memory_(memory), address_bytes_(address_bytes), source_(&source), faults_(faults) {
    // Each buffer whole words, the four of them right below the motor's mirror at the top of RAM.
    const uint32_t word = memory.DataSize();
    // Rounds the buffer up to whole memory words: with a 4-byte word the 32768 bytes stay 32768,
    // while with a 3-byte word they would become 32769.
    stride_bytes_ = (kScopeBufferBytes + word - 1) / word * word;
    const MemoryMap& map = memory.Map();
    // The number of RAM bytes from ram_base up to the start of the motor's mirror.
    const uint32_t below = map.ram_bytes - kMotorMirrorFromRamEnd;
    // The offset is worked out in whole words (below rounded down, minus four strides) and turned
    // back into bytes, so the four buffers end at or just under the mirror.
    buffers_base_ = memory.Advance(map.ram_base, (below / word - kScopeChannels * stride_bytes_ / word) * word);
    // Each mirror starts zeroed at full stride length, so StoreSample can index any position times
    // size within the buffer without resizing.
    for (Bytes& mirror : mirror_) mirror.assign(stride_bytes_, 0);
}

uint32_t ScopeEngine::BufferAddress(unsigned channel) const {
    // Channels lie back to back, one stride apart; channel 3 starts three strides above
    // buffers_base_.
    return memory_.Advance(buffers_base_, channel * stride_bytes_);
}

Bytes ScopeEngine::Answer(const Bytes& request, int64_t now_us) {
    // Catching up first means the request sees exactly the samples due by its time, and a
    // recording that ended meanwhile already reads complete in 84 20.
    Advance(now_us);
    // Every request needs a command and a sub-command byte; an empty request is answered with
    // command byte 0.
    if (request.size() < 2) return Reply(request.empty() ? 0 : request[0], kBadLength);
    switch (request[0]) {
        case kScopeSetupCommand: return SetupCommand(request, now_us);
        case kScopeQuery: return Query(request);
        case kScopeControl: return Control(request, now_us);
        default: return Reply(request[0], kUnknownCommand);
    }
}

// --- set-up (0x85) ---

uint8_t ScopeEngine::CheckSettings(const Settings& settings) const {
    // Every enabled channel's samples must fit its buffer: 8192 samples of 4 bytes fill 32768
    // bytes exactly, while 8192 of 6 bytes (49152) are refused.
    for (const Channel& c : settings.channels)
        if (c.size && uint32_t{settings.samples} * c.size > kScopeBufferBytes) return kSamplingTooLarge;
    // Widening to int32 lets -32768 be negated; a pretrigger of 100 passes with 100 samples but
    // fails with 50.
    if (settings.offset < 0 && -int32_t{settings.offset} > settings.samples) return kPretriggerTooLarge;
    return 0;
}

Bytes ScopeEngine::SetupCommand(const Bytes& request, int64_t now_us) {
    const uint8_t command = request[0];
    const uint8_t sub = request[1];
    auto length_is = [&](size_t n) { return request.size() == n; };
    switch (sub) {
        case 0x00:  // the set-up starts afresh: channels and triggers off, no trigger condition
            if (!length_is(3)) return Reply(command, kBadLength);
            // Only the set-up is reset; an armed recording keeps its own copy in run_.
            setup_ = Settings{};
            // The base period changes, with event 3, only for the sub-byte 0x08 while the period
            // fault is set.
            if (request[2] == 0x08 && faults_.periodNs) ChangeBasePeriod(faults_.periodNs, now_us);
            return Reply(command, 0);
        case 0x01:
            if (!length_is(3)) return Reply(command, kBadLength);
            // Modes as TriggerFiresAt reads them: 0 any trigger fires, 4 all triggers fire, 5
            // start without a condition.
            if (request[2] != 0 && request[2] != 4 && request[2] != 5) return Reply(command, kOutsideLimits);
            setup_.mode = request[2];
            return Reply(command, 0);
        case 0x02:
            if (!length_is(6)) return Reply(command, kBadLength);
            // A divider of 0 would put every sample at the arm time.
            if (LE(request, 2, 2) == 0) return Reply(command, kOutsideLimits);
            setup_.divider = static_cast<uint16_t>(LE(request, 2, 2));
            // The two bytes are read as a signed number, so 0x9C 0xFF is -100, meaning 100
            // pretrigger samples; the offset is checked only with a sample count or at arm.
            setup_.offset = static_cast<int16_t>(LE(request, 4, 2));
            return Reply(command, 0);
        case 0x03: {
            if (!length_is(4)) return Reply(command, kBadLength);
            // Checked on a copy, so a refused count leaves the set-up unchanged.
            Settings next = setup_;
            next.samples = static_cast<uint16_t>(LE(request, 2, 2));
            if (next.samples < 2) return Reply(command, kOutsideLimits);
            if (uint8_t status = CheckSettings(next)) return Reply(command, status);
            setup_ = next;
            return Reply(command, 0);
        }
        case 0x40: {  // channel mask, size code (0 off)
            if (!length_is(4)) return Reply(command, kBadLength);
            const uint8_t mask = request[2], code = request[3];
            // The mask must name at least one channel and only bits 0 to 3; 0x10 is refused.
            if (mask == 0 || mask >> kScopeChannels) return Reply(command, kOutsideLimits);
            // A nonzero code without bit 7 gives size 0 and is refused just below; code 0 switches
            // the masked channels off.
            const uint8_t size = code == 0 ? 0 : (code & 0x80) ? SizeOfCode(code) : 0;
            if (code != 0 && size == 0) return Reply(command, kOutsideLimits);
            Settings next = setup_;
            for (unsigned c = 0; c < kScopeChannels; ++c)
                if (mask & (1u << c)) next.channels[c].size = size;
            if (uint8_t status = CheckSettings(next)) return Reply(command, status);
            setup_ = next;
            return Reply(command, 0);
        }
        case 0x41:    // channel, RAM address (3 bytes), 0
        case 0x42: {  // channel, UPID (2 bytes)
            const bool by_upid = sub == 0x42;
            // The RAM form is channel, three address bytes and a trailing 0 (7 bytes in all); the
            // UPID form is channel and two UPID bytes (5).
            if (!length_is(by_upid ? 5 : 7) || (!by_upid && request[6] != 0)) return Reply(command, kBadLength);
            const uint8_t c = request[2];
            if (c >= kScopeChannels) return Reply(command, kOutsideLimits);
            Channel& channel = setup_.channels[c];
            // The source is checked with the channel's size as it stands now, or with 1 byte while
            // the channel is off.
            const ScopeVariable source{by_upid, LE(request, 3, by_upid ? 2 : 3), std::max<uint8_t>(channel.size, 1)};
            if (uint8_t status = source_->Check(source)) return Reply(command, status);
            channel.source = source;
            // Control requires this flag for every enabled channel before it arms.
            channel.hasSource = true;
            return Reply(command, 0);
        }
        case 0x80:
        case 0x81: return SetupTrigger(request);
        default: return Reply(command, kUnknownCommand);
    }
}

// 80 t: a RAM variable: event, size code (1 for a bit), address (3), level (size bytes) or bit
// number; 81 t: a UPID: event, UPID (2), level (size bytes, none for a truth value). An event
// byte without bit 7 (six zeros) switches trigger t off.
Bytes ScopeEngine::SetupTrigger(const Bytes& request) {
    const uint8_t command = request[0];
    const bool by_upid = request[1] == 0x81;
    // The length is checked in stages, so the trigger number is range-checked before the event
    // byte is read.
    if (request.size() < 3) return Reply(command, kBadLength);
    const uint8_t t = request[2];
    if (t >= kScopeTriggers) return Reply(command, kOutsideLimits);
    if (request.size() < 4) return Reply(command, kBadLength);
    Trigger trigger;
    // Switching off takes exactly 9 bytes: 8x 0x, the trigger number, then six zero bytes from the
    // event byte on.
    if (!(request[3] & 0x80)) {
        if (request.size() != 9) return Reply(command, kBadLength);
        if (std::any_of(request.begin() + 3, request.end(), [](uint8_t b) { return b != 0; }))
            return Reply(command, kOutsideLimits);
        // A default Trigger has `on` false, which clears the slot.
        setup_.triggers[t] = trigger;
        return Reply(command, 0);
    }
    trigger.on = true;
    // The event bits pick conditions that TriggerFires combines by OR; with none set the trigger
    // is refused.
    trigger.event = request[3] & 0x7F;
    if (trigger.event == 0) return Reply(command, kOutsideLimits);
    size_t level_at = 0;
    if (by_upid) {
        if (request.size() < 6) return Reply(command, kBadLength);
        // UPID bytes are 4 and 5, and the level follows from byte 6; no level bytes selects the
        // truth form, read as 4 bytes, while 2 level bytes make a 2-byte variable.
        const size_t level_bytes = request.size() - 6;
        trigger.bitForm = level_bytes == 0;
        if (!trigger.bitForm && (level_bytes > 6)) return Reply(command, kBadLength);
        trigger.variable = ScopeVariable{true, LE(request, 4, 2), static_cast<uint8_t>(trigger.bitForm ? 4 : level_bytes)};
        level_at = 6;
    } else {
        if (request.size() < 8) return Reply(command, kBadLength);
        const uint8_t code = request[4];
        // Code 0x81 (bit 7 ignored) selects the bit form, in which the byte after the address is a
        // bit number rather than a level.
        trigger.bitForm = (code & 0x7F) == 0x01;
        const uint8_t size = trigger.bitForm ? 0 : SizeOfCode(code);
        if (!trigger.bitForm && size == 0) return Reply(command, kOutsideLimits);
        // Eight header bytes plus the level's size, or plus 1 for the bit number: code 0x84 needs
        // 10 bytes and the bit form needs 9.
        if (request.size() != 8u + (trigger.bitForm ? 1u : size)) return Reply(command, kBadLength);
        if (trigger.bitForm) {
            trigger.bit = request[8];
            if (trigger.bit > 31) return Reply(command, kOutsideLimits);
        }
        // A bit below 16 is read from a 2-byte word and bits 16 to 31 from 4 bytes, so bit 20
        // reads 4 bytes.
        trigger.variable = ScopeVariable{false, LE(request, 5, 3), static_cast<uint8_t>(trigger.bitForm ? (trigger.bit < 16 ? 2 : 4) : size)};
        level_at = 8;
    }
    if (trigger.bitForm) {
        // TriggerValue yields 0 or 1 in the bit form, so a level of 1 makes rising fire on 0 to 1
        // and falling on 1 to 0.
        trigger.level = 1;
    } else {
        // The level is sign-extended like the sampled values, so a 1-byte 0xFF level compares as
        // -1.
        trigger.level = SignExtend(LittleEndianValue(request.data() + level_at, trigger.variable.size), trigger.variable.size);
    }
    // The variable is checked only after the whole request has parsed, and setup_ changes only on
    // success.
    if (uint8_t status = source_->Check(trigger.variable)) return Reply(command, status);
    setup_.triggers[t] = trigger;
    return Reply(command, 0);
}

// --- queries (0x84) ---

Bytes ScopeEngine::Query(const Bytes& request) {
    const uint8_t command = request[0];
    const uint8_t sub = request[1];
    // Only 84 60 carries an extra byte, the channel number.
    const size_t expected = sub == 0x60 ? 3 : 2;
    if (request.size() != expected) return Reply(command, kBadLength);
    Bytes out = Reply(command, 0);
    switch (sub) {
        case 0x21:
            PutLittleEndian(out, period_ns_, 4);
            PutLittleEndian(out, kScopeBufferSamples, 2);
            out.push_back(kScopeChannels);
            out.push_back(kScopeTriggers);
            return out;
        // Bit 0 is set once a recording has finished; bit 1 is the status-error fault taken over
        // from the arm.
        case 0x20: PutLittleEndian(out, (complete_ ? 1u : 0u) | (status_error_ ? 2u : 0u), 2); return out;
        case 0x60:
            // ~0u << 1 is 0xFFFFFFFE; channel 0 still answers its real buffer address.
            if (request[2] >= kScopeChannels) return Reply(command, kOutsideLimits);
            // The top of the address range lies beyond every memory region.
            PutLittleEndian(out, run_bad_address_ && request[2] > 0 ? ~0u << 1 : BufferAddress(request[2]), address_bytes_);
            return out;
        // These three values describe the last finished recording; Arm clears complete_ but leaves
        // them as they were.
        case 0x23: PutLittleEndian(out, buffer_start_, 2); return out;
        // The value is minus the offset: offset -100 gives 100, the trigger sample counted from
        // BufferStart; a delay gives a negative index.
        case 0x24: PutLittleEndian(out, static_cast<uint16_t>(trigger_index_), 2); return out;
        case 0x25: PutLittleEndian(out, sample_count_, 2); return out;
        default: return Reply(command, kUnknownCommand);
    }
}

// --- control (0x86): 01 prepare, 00 arm, 03 stop ---

Bytes ScopeEngine::Control(const Bytes& request, int64_t now_us) {
    const uint8_t command = request[0];
    if (request.size() != 2) return Reply(command, kBadLength);
    switch (request[1]) {
        case 0x01:  // a recording is coming: what ran stops, what was recorded is no more
            StopSampling();
            complete_ = false;
            return Reply(command, 0);
        case 0x00: {
            // Rechecked here because an offset from 85 02 is not checked when it is set.
            if (uint8_t status = CheckSettings(setup_)) return Reply(command, status);
            for (const Channel& c : setup_.channels)
                if (c.size && !c.hasSource) return Reply(command, kOutsideLimits);
            Arm(now_us);
            return Reply(command, 0);
        }
        case 0x03:
            // Stopping keeps complete_ and whatever the last finished recording left.
            StopSampling();
            return Reply(command, 0);
        default: return Reply(command, kUnknownCommand);
    }
}

void ScopeEngine::StopSampling() {
    if (phase_ == Phase::Idle) return;
    // The next recording continues the ring after the last sample taken: with start 10, 5 samples
    // taken and 8 samples per ring, (10 + 5) mod 8 gives 7.
    ring_next_ = static_cast<uint32_t>((ring_start_ + next_sample_) % run_.samples);
    phase_ = Phase::Idle;
}

void ScopeEngine::Arm(int64_t now_us) {
    // Stopping first records the ring position reached by a recording cut short.
    StopSampling();
    // run_ is a copy, so set-up commands after arming affect only the next arm, and the period is
    // fixed in the same way.
    run_ = setup_;
    run_period_ns_ = period_ns_;
    phase_ = Phase::Waiting;
    t0_us_ = now_us;
    // ring_next_ may come from a run with another sample count, so it is reduced modulo this one:
    // 7 with 5 samples gives 2.
    ring_start_ = ring_next_ % run_.samples;
    next_sample_ = 0;
    complete_ = false;
    status_error_ = false;
    // Each fault count is spent once per arm, in this order, whether or not the other faults
    // apply.
    run_status_error_ = Spend(faults_.statusError);
    run_bad_address_ = Spend(faults_.badAddress);
    const bool early_end = Spend(faults_.endBeforeArm);
    const size_t earlier_events = events_.size();
    if (!Spend(faults_.noStartEvent)) Emit(0, now_us);
    if (early_end) {
        // Done at once: the samples are taken at their times, ahead of the clock.
        while (phase_ != Phase::Idle && next_sample_ < kEarlyEndLimit) {
            TakeSample(next_sample_, SampleTimeUs(next_sample_));
            ++next_sample_;
        }
        // Only the events emitted by this arm (event 0 and, if the loop finished, event 2) are
        // marked due now and sent ahead of the answer.
        for (size_t i = earlier_events; i < events_.size(); ++i) events_[i].beforeAnswer = true, events_[i].dueUs = now_us;
    }
}

// --- sampling ---

int64_t ScopeEngine::SampleTimeUs(uint64_t k) const {
    // The division by 1000 comes after the product, so rounding does not accumulate: with 250000
    // ns and divider 2, sample 3 lies at t0 + 1500 µs.
    return t0_us_ + static_cast<int64_t>(k * run_.divider * run_period_ns_ / 1000);
}

void ScopeEngine::Advance(int64_t now_us) {
    while (phase_ != Phase::Idle) {
        const int64_t time = SampleTimeUs(next_sample_);
        // A sample due exactly now is taken; the first one still in the future stops the loop.
        if (time > now_us) break;
        // Finish may set the phase to Idle, which ends the loop.
        TakeSample(next_sample_, time);
        ++next_sample_;
    }
}

std::optional<int64_t> ScopeEngine::NextWakeUs(int64_t now_us) const {
    if (phase_ == Phase::Idle) return std::nullopt;
    // While recording, only the last sample's time needs a wake-up, since its Finish emits event
    // 2; Advance then takes every earlier sample still due.
    if (phase_ == Phase::Recording) return SampleTimeUs(last_);
    // While waiting for a trigger, wake-ups are at least 1 ms apart: a sample 250 µs away still
    // gives now + 1000.
    return std::max(SampleTimeUs(next_sample_), now_us + 1000);
}

int64_t ScopeEngine::TriggerValue(const Trigger& trigger, int64_t time_us) {
    const uint64_t raw = source_->Sample(trigger.variable, time_us);
    if (!trigger.bitForm) return SignExtend(raw, trigger.variable.size);
    // In the truth form a UPID reads 1 for any nonzero value.
    if (trigger.variable.byUpid) return SignExtend(raw, trigger.variable.size) != 0 ? 1 : 0;
    // A RAM bit: raw 0x0010 with bit 4 gives 1.
    return (raw >> trigger.bit) & 1;
}

// The trigger condition at sample k. Triggers are looked at from the sample after the
// pretrigger samples, and never at sample 0, which has no previous sample for an edge.
bool ScopeEngine::TriggerFiresAt(uint64_t k, int64_t time_us) {
    // Offset -100 gives 100 pretrigger samples; an offset of zero or more gives none.
    const uint64_t pretrigger = run_.offset < 0 ? static_cast<uint64_t>(-int32_t{run_.offset}) : 0;
    // Triggers that are off keep 0 here and so in previous_.
    std::array<int64_t, kScopeTriggers> current{};
    bool any_on = false, any = false, all = true;
    for (unsigned t = 0; t < kScopeTriggers; ++t) {
        const Trigger& trigger = run_.triggers[t];
        if (!trigger.on) continue;
        current[t] = TriggerValue(trigger, time_us);
        // Sample 0 only stores the values that sample 1 compares against.
        if (k == 0) continue;
        const bool fires = TriggerFires(trigger.event, previous_[t], current[t], trigger.level);
        any_on = true;
        any = any || fires;
        all = all && fires;
    }
    // Updated at every sample, the pretrigger included, so the first edge test compares with the
    // sample just before it.
    previous_ = current;
    // With 100 pretrigger samples the condition first counts at sample 100, which guarantees the
    // ring already holds them and that k minus the pretrigger cannot wrap.
    if (k < std::max<uint64_t>(pretrigger, 1)) return false;
    // Mode 5, or no trigger switched on, starts recording at the first allowed sample.
    if (run_.mode == 5 || !any_on) return true;
    return run_.mode == 4 ? all : any;
}

void ScopeEngine::TakeSample(uint64_t k, int64_t time_us) {
    if (phase_ == Phase::Waiting && TriggerFiresAt(k, time_us)) {
        const int64_t offset = run_.offset;
        // Offset -100 with a trigger at k 150 gives first_ 50, and with 200 samples last_ 249;
        // offset +30 gives first_ 180.
        first_ = offset < 0 ? k - static_cast<uint64_t>(-offset) : k + static_cast<uint64_t>(offset);
        last_ = first_ + run_.samples - 1;
        phase_ = Phase::Recording;
        // This happens only when the pretrigger equals the sample count: offset -8 with 8 samples,
        // triggered at k 8, gives first_ 0 and last_ 7.
        if (last_ < k) {  // all samples were before the trigger: this one is not kept
            Finish(time_us);
            return;
        }
    }
    // Samples are written while waiting too, so the pretrigger samples are already in the ring;
    // later samples overwrite the oldest positions.
    const uint32_t position = static_cast<uint32_t>((ring_start_ + k) % run_.samples);
    for (unsigned c = 0; c < kScopeChannels; ++c) {
        const Channel& channel = run_.channels[c];
        if (channel.size) StoreSample(c, position, source_->Sample(channel.source, time_us));
    }
    if (phase_ == Phase::Recording && k == last_) Finish(time_us);
}

void ScopeEngine::StoreSample(unsigned channel, uint32_t position, uint64_t raw) {
    const uint32_t size = run_.channels[channel].size;
    const uint32_t offset = position * size;
    Bytes& mirror = mirror_[channel];
    for (uint32_t i = 0; i < size; ++i) mirror[offset + i] = static_cast<uint8_t>(raw >> (8 * i));
    const uint32_t word = memory_.DataSize();
    // The write widens to whole words using the mirror's neighbouring bytes: 2-byte samples,
    // 4-byte words and position 3 give offset 6 and write bytes 4 to 7.
    const uint32_t from = offset / word * word, to = (offset + size + word - 1) / word * word;
    memory_.Write(memory_.Advance(BufferAddress(channel), from), mirror.data() + from, to - from);
}

void ScopeEngine::Finish(int64_t time_us) {
    phase_ = Phase::Idle;
    complete_ = true;
    status_error_ = run_status_error_;
    // The ring position of first_: ring_start_ 7, first_ 50 and 200 samples give 57.
    buffer_start_ = static_cast<uint16_t>((ring_start_ + first_) % run_.samples);
    sample_count_ = run_.samples;
    trigger_index_ = static_cast<int16_t>(-int32_t{run_.offset});
    // The next recording starts writing right after this one's last sample.
    ring_next_ = static_cast<uint32_t>((ring_start_ + last_ + 1) % run_.samples);
    // Event 2 is due at the last sample's time, not at the time Advance happened to run.
    Emit(2, time_us);
}

// --- events ---

void ScopeEngine::Emit(uint8_t code, int64_t due_us, Bytes extra) {
    Bytes telegram{kScopeEventCommand, code};
    telegram.insert(telegram.end(), extra.begin(), extra.end());
    // Events are queued in emission order; only Arm sets beforeAnswer.
    events_.push_back(ScopeEvent{std::move(telegram), due_us, false});
}

void ScopeEngine::ChangeBasePeriod(uint32_t period_ns, int64_t now_us) {
    // Only later arms use the new period; a running recording keeps run_period_ns_.
    period_ns_ = period_ns;
    Bytes extra{0};  // byte 2, then the period in bytes 3 to 6
    PutLittleEndian(extra, period_ns, 4);
    Emit(3, now_us, std::move(extra));
}

std::vector<ScopeEvent> ScopeEngine::TakeEvents() {
    std::vector<ScopeEvent> events;
    // The swap leaves events_ empty, so each event is handed over exactly once.
    events.swap(events_);
    return events;
}

}  // namespace tarvik::sim
