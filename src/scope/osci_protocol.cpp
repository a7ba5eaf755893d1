// The oscilloscope protocol's request bytes, answer reading, settings check and ring rotation.
#include "scope/osci_protocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "links/link_status.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scope/chan_data.h"
#include "talk/talk_pattern.h"

namespace tarvik::scope {

namespace {

using talk::PutLE;

// Builds every request as a byte string, cutting each int to its low byte and writing multi-byte
// fields little-endian through PutLE; answers are decoded with GetLE after a length check that
// raises the kMalformed result. CheckRecordable and RecordingProblem both judge channels and
// triggers through HasSource and SendsLevel. The first raises, before sending, on anything the
// wire cannot carry, and the second returns text for the user. StoreSamples turns the controller's
// ring of samples into oldest-first values, and UniqueOsciName strips a trailing parenthesised
// group before it numbers a name.
std::string Bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out.push_back(static_cast<char>(b & 0xFF));
    return out;
}

bool UnsignedType(int32_t type) {
    return type == kVarUInt16 || type == kVarUInt32 || type == kVarUInt48 || type == kVarUInt8;
}

// Only a UseRamAddr of exactly 1 selects RAM; any other value means selection by UPID, where -1
// stands for none.
bool HasSource(const TVariableSettings& v) { return v.UseRamAddr == 1 || v.VarUPID != -1; }

// A bit trigger of a RAM Bool16 or a UPID Bool sends no level.
bool SendsLevel(const TTriggerSettings& t) {
    // The Bool type that counts depends on the source kind: kVarBool16 for RAM and kVarBool for
    // UPID.
    return t.UseRamAddr == 1 ? t.VarType != kVarBool16 : t.VarType != kVarBool;
}

// Example: 40000 fails as signed and passes as unsigned, and -1 fails as unsigned.
bool Fits16(int64_t v, bool is_signed) {
    return is_signed ? v >= -32768 && v <= 32767 : v >= 0 && v <= 0xFFFF;
}

}  // namespace

namespace osci_request {
std::string Describe() { return Bytes({0x21}); }
std::string Status() { return Bytes({0x20}); }
std::string ChannelAddress(int channel) { return Bytes({0x60, channel}); }
std::string BufferStart() { return Bytes({0x23}); }
std::string TriggerIndex() { return Bytes({0x24}); }
std::string SampleCount() { return Bytes({0x25}); }
std::string SetupInit() { return Bytes({0x00, 0x08}); }
std::string SetupReset() { return Bytes({0x00, 0x0F}); }

std::string Timing(int32_t divider, int32_t offset) {
    std::string out = Bytes({0x02});
    PutLE(out, static_cast<uint32_t>(divider), 2);
    PutLE(out, static_cast<uint32_t>(offset), 2);  // two's complement cut to 16 bits
    return out;
}

std::string Samples(int32_t samples) {
    std::string out = Bytes({0x03});
    // Only the low 16 bits go out; CheckRecordable refuses sample counts that do not fit them.
    PutLE(out, static_cast<uint32_t>(samples), 2);
    return out;
}

std::string TriggerMode(TTrigCond cond) {
    const int mode = cond == TTrigCond::None ? 5 : cond == TTrigCond::TrigAOrB ? 0 : 4;
    return Bytes({0x01, mode});
}

std::string TriggerSetup(int trigger, const TTriggerSettings& t) {
    const bool ram = t.UseRamAddr == 1;
    std::string out = Bytes({ram ? 0x80 : 0x81, trigger});
    // A trigger that is off still has a fixed length: the two header bytes followed by six zero
    // bytes.
    if (!t.TriggerOn) {
        out.append(6, '\0');
        return out;
    }
    out.push_back(static_cast<char>((0x80 + t.TrigEvent) & 0xFF));
    if (ram) {
        // A RAM Bool16 trigger sends size byte 1, the three-byte address and the bit value, and no
        // level.
        if (t.VarType == kVarBool16) {
            out.push_back(0x01);
            PutLE(out, static_cast<uint32_t>(t.VarRamAddr), 3);
            out.push_back(static_cast<char>(t.BitValue & 0xFF));
            return out;
        }
        // The size byte is 1 shifted by the low three bits of VarSize, for example 4 for VarSize
        // 2.
        out.push_back(static_cast<char>((1u << (t.VarSize & 7)) & 0xFF));
        PutLE(out, static_cast<uint32_t>(t.VarRamAddr), 3);
    } else {
        PutLE(out, static_cast<uint32_t>(t.VarUPID), 2);
        // A UPID Bool trigger ends after its two-byte UPID.
        if (t.VarType == kVarBool) return out;
    }
    // The level goes out through uint64, so a negative raw level is sent in two's complement in
    // VarSize bytes, with VarSize clamped to 0..8.
    PutLE(out, static_cast<uint64_t>(TriggerLevelRaw(t)), std::clamp<int32_t>(t.VarSize, 0, 8));
    return out;
}

std::string ChannelSize(int channel, const TChannelSettings& c) {
    // Example: channel 3 is addressed by the mask 0x08, and when it is on with VarSize 2 its size
    // byte is 0x80 + 4 = 0x84; a channel that is off sends 0.
    const int size = c.ChannelOn ? 0x80 + (1 << std::clamp<int32_t>(c.VarSize, 0, 6)) : 0x00;
    return Bytes({0x40, 1 << channel, size});
}

std::string ChannelSource(int channel, const TChannelSettings& c) {
    std::string out;
    if (c.UseRamAddr == 1) {
        out = Bytes({0x41, channel});
        PutLE(out, static_cast<uint32_t>(c.VarRamAddr), 3);
        // A RAM source is padded with a zero byte after its three-byte address.
        out.push_back('\0');
    } else {
        out = Bytes({0x42, channel});
        PutLE(out, static_cast<uint32_t>(c.VarUPID), 2);
    }
    return out;
}

std::string Prepare() { return Bytes({0x01}); }
std::string Arm() { return Bytes({0x00}); }
std::string StopSampling() { return Bytes({0x03}); }
}  // namespace osci_request

int64_t TriggerLevelRaw(const TTriggerSettings& t) {
    // The size is clamped to 1..8, so a zero or negative VarSize still gives a one-byte range.
    // Example: signed with VarSize 2, Level 100, offset 0 and scale 0.001 gives 100000, which is
    // clamped to 32767; unsigned with one byte turns -5 into 0. Eight bytes use the int64 limits
    // directly.
    const int bytes = std::clamp<int32_t>(t.VarSize, 1, 8);
    const double q = std::trunc((t.Level - t.VarOffset) / t.VarScale);
    long double lo, hi;
    if (UnsignedType(t.VarType)) {
        lo = 0;
        hi = bytes >= 8 ? static_cast<long double>(std::numeric_limits<int64_t>::max()) : std::ldexp(1.0L, 8 * bytes) - 1;
    } else {
        hi = bytes >= 8 ? static_cast<long double>(std::numeric_limits<int64_t>::max()) : std::ldexp(1.0L, 8 * bytes - 1) - 1;
        lo = bytes >= 8 ? static_cast<long double>(std::numeric_limits<int64_t>::min()) : -std::ldexp(1.0L, 8 * bytes - 1);
    }
    // A NaN quotient, for example 0/0 from a zero scale and a level equal to the offset, gives 0;
    // an infinite quotient is clamped like any other value.
    if (std::isnan(q)) return 0;
    const long double clamped = std::clamp(static_cast<long double>(q), lo, hi);
    return static_cast<int64_t>(clamped);
}

uint32_t AnswerNumber(const std::string& data, size_t offset, size_t count) {
    // The length is checked before GetLE reads anything.
    if (data.size() < offset + count) throw Exception(Format("Actor Result = %d", static_cast<int>(links::kMalformed)));
    return talk::GetLE(data, offset, count);
}

TOsciDescription ParseDescription(const std::string& data, int32_t addr_res) {
    TOsciDescription d;
    d.AddrRes = addr_res;
    // The period comes in nanoseconds: 312400 becomes 0.0003124 seconds.
    d.IncrTime = AnswerNumber(data, 0, 4) * 1e-9;
    d.MaxBufSize = static_cast<int32_t>(AnswerNumber(data, 4, 2));
    d.ChanCount = static_cast<int32_t>(AnswerNumber(data, 6, 1));
    d.TrigChanCount = static_cast<int32_t>(AnswerNumber(data, 7, 1));
    return d;
}

void CheckRecordable(const TGeneralSettings& copy, const TRecordingTiming& timing, int channel_count, int trigger_count) {
    // The checks run in this order: counts, 16-bit fields, triggers (only when the condition is
    // not None), then channels. Each loop stops at the smaller of the controller's count and the
    // settings' count.
    if (channel_count > kMaxScopeChannels || trigger_count > kMaxScopeChannels)
        throw Exception(Format("The oscilloscope has more than %d channels or trigger channels", kMaxScopeChannels));
    // Example: a trigger offset of -40000 fails the signed 16-bit test.
    if (!Fits16(timing.timeDivider, false) || !Fits16(copy.NrOfSamples, false) || !Fits16(timing.triggerOffset, true))
        throw Exception("Invalid recording settings: the time divider, the number of samples and the trigger offset must fit 16 bits");
    if (copy.TrigCond != TTrigCond::None) {
        for (int t = 0; t < trigger_count && t < copy.TriggerCount(); ++t) {
            const TTriggerSettings& trigger = copy.Trigger(t);
            if (!trigger.TriggerOn) continue;
            // Scale is required only for triggers that send a level, that is neither a RAM Bool16
            // nor a UPID Bool.
            if (trigger.VarScale == 0.0 && SendsLevel(trigger))
                throw Exception(Format("Trigger %s has no scale: choose its variable again", t == 0 ? "A" : "B"));
            if (!HasSource(trigger)) throw Exception(Format("Trigger %s has no variable", t == 0 ? "A" : "B"));
        }
    }
    for (int c = 0; c < channel_count && c < copy.ChannelCount(); ++c) {
        const TChannelSettings& channel = copy.Channel(c);
        if (!channel.ChannelOn) continue;
        if (!HasSource(channel)) throw Exception(Format("Channel %d has no variable", c + 1));
        if (channel.VarSize < 1 || channel.VarSize > 8)
            throw Exception(Format("Channel %d: variable size %d cannot be recorded", c + 1, channel.VarSize));
    }
}

std::string RecordingProblem(const TGeneralSettings& settings) {
    bool any_on = false;
    // Unlike CheckRecordable, this also skips channels that are not Enabled, and it returns only
    // the first problem, with channel problems reported before trigger problems.
    for (int c = 0; c < settings.ChannelCount(); ++c) {
        const TChannelSettings& channel = settings.Channel(c);
        if (!channel.Enabled || !channel.ChannelOn) continue;
        if (!HasSource(channel)) return Format("Channel %d has no variable: choose one in Settings...", c + 1);
        any_on = true;
    }
    if (!any_on) return "No channel is on: choose a variable in Settings...";
    // With condition None the triggers are not looked at; otherwise every trigger in the settings
    // is checked, with no controller limit.
    if (settings.TrigCond == TTrigCond::None) return {};
    for (int t = 0; t < settings.TriggerCount(); ++t) {
        const TTriggerSettings& trigger = settings.Trigger(t);
        // A missing scale is reported with the same "has no variable" text as a missing source.
        if (trigger.TriggerOn && (!HasSource(trigger) || (trigger.VarScale == 0.0 && SendsLevel(trigger))))
            return Format("Trigger %s has no variable: choose one in Settings...", t == 0 ? "A" : "B");
    }
    return {};
}

uint32_t UploadByteCount(int32_t var_size, int32_t samples, uint32_t data_unit) {
    // Negative inputs count as 0, and the product is formed in 64 bits. Example: VarSize 2, 1001
    // samples and unit 4 give 2002 bytes, rounded up to 2004; a unit of 0 is treated as 1.
    const uint64_t bytes = static_cast<uint64_t>(std::max(var_size, 0)) * static_cast<uint64_t>(std::max(samples, 0));
    const uint64_t unit = data_unit == 0 ? 1 : data_unit;
    return static_cast<uint32_t>((bytes + unit - 1) / unit * unit);
}

void StoreSamples(TChanData& channel, std::string_view bytes, int32_t var_size, int32_t samples, int32_t start,
                  int32_t count) {
    samples = std::max(samples, 0);
    start = std::clamp(start, 0, samples);
    count = std::clamp(count, 0, samples);
    // The length is checked before the channel is changed, so a short answer raises and leaves the
    // channel as it was.
    if (bytes.size() < static_cast<uint64_t>(var_size) * static_cast<uint64_t>(samples))
        throw Exception(Format("Actor Result = %d", static_cast<int>(links::kMalformed)));
    channel.SetValueCount(count);
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    for (int32_t i = 0; i < samples; ++i) {
        // Example: with samples 5, start 3 and count 5, samples 3 and 4 go to positions 0 and 1,
        // and samples 0, 1 and 2 go to positions 2, 3 and 4.
        const int64_t position = i >= start ? int64_t{i} - start : int64_t{count} + i - start;
        if (position < 0 || position >= count) continue;
        // Sample i is assembled from var_size bytes starting at i × var_size.
        channel.SetRaw(static_cast<int>(position), TChanData::AssembleRaw(data + static_cast<size_t>(i) * var_size, var_size));
    }
}

std::string UniqueOsciName(std::string_view name, const std::function<bool(const std::string&)>& in_use) {
    std::string base(name);
    if (base.empty()) {
        base = "Untitled";
    } else {
        while (!base.empty() && base.back() == ' ') base.pop_back();
        if (!base.empty() && base.back() == ')') {
            const size_t open = base.rfind('(');
            if (open != std::string::npos) {
                base.erase(open);
                while (!base.empty() && base.back() == ' ') base.pop_back();
            }
        }
        // A name that was only blanks or a group, such as "(3)", becomes "Untitled".
        if (base.empty()) base = "Untitled";
    }
    if (!in_use(base)) return base;
    // Numbering starts at 2 and keeps going until in_use reports a candidate free; for example,
    // when "Scope" is taken, "Scope (4)" is stripped back to "Scope" and then tried as "Scope
    // (2)", "Scope (3)" and so on.
    for (int n = 2;; ++n) {
        std::string candidate = base + " (" + std::to_string(n) + ")";
        if (!in_use(candidate)) return candidate;
    }
}

}  // namespace tarvik::scope
