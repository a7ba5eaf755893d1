// The motor's variables: the table, their raw encodings, the RAM-mode UPID answers and the mirror.
#include "sim/motor/motor_variables.h"

#include <algorithm>
#include <cmath>

#include "sim/controller/sim_status.h"
#include "sim/logs/operating_time.h"

namespace tarvik::sim {

namespace {

// UPIDs as they arrive in bytes 2 and 3 of a request, low byte first. 6050 to 6057 appear in the
// table by number; Encode's default case maps that range to the motion interface's parameter words
// 0 to 7.
enum Upid : uint16_t {
    kControlWord = 6000,
    kStatusWord = 6005,
    kStateWord = 6006,
    kActualPosition = 6007,
    kDemandPosition = 6008,
    kActualVelocity = 6009,
    kMotorCurrent = 6010,
    kWarnWord = 6013,
    kBusVoltage = 6014,
    kLogicVoltage = 6015,
    kDemoMotion = 6030,
    kTargetPosition = 6031,
    kMotorTemperature = 6032,
    kOperatingMode = 6033,
    kMotorName = 6034,
    kOverrideMask = 6001,
    kOverrideValue = 6004,
    kErrorSource = 6011,
    kErrorCode = 6012,
    kSelector = 6020,
    kCommandHeader = 6048,
    kCommandEcho = 6049,
    kFirstCommandWord = 6050,
    kLastCommandWord = 6057,
    kForceFactor = 6058,
    kCommandBlock = 6100,
    kOperatingHours = 6080,
    kOperatingMs = 6081,
};

// Status word bits.
constexpr uint16_t kReady = 0x0001, kEnabled = 0x0002, kDemoBit = 0x0010, kInMotion = 0x0100,
                   kAtTarget = 0x0400, kHomed = 0x0800;
// Warn word bits.
constexpr uint16_t kHotMotor = 0x0001, kLowBus = 0x0002;
// Compared against MotorState::temperature in tenths of a degree. Encode sets the warn bits only
// when the value is strictly above this limit, or strictly below the bus limit.
constexpr double kHotTemperature = 800;  // 80.0 degree C
constexpr double kLowBusMv = 42'000;
// The operating modes the controller knows (the choices of 6033).
constexpr uint8_t kModes[] = {1, 2, 3};

// Each entry gives the UPID, its size in bytes, its byte offset in the mirror and whether it is
// writable. Entries sit on 4-byte offsets and do not overlap. The 16-byte name fills 0x38 to 0x47,
// and the 32-byte command block fills 0x90 to 0xAF. Every UPID occurs once, so Find's first match
// is the only one.
const std::vector<MotorVariable> kTable{
    {kControlWord, 2, 0x00, true},     {kStatusWord, 2, 0x04, false},      {kStateWord, 2, 0x08, false},
    {kActualPosition, 4, 0x0C, false}, {kDemandPosition, 4, 0x10, false},  {kActualVelocity, 4, 0x14, false},
    {kMotorCurrent, 2, 0x18, false},   {kWarnWord, 2, 0x1C, false},        {kBusVoltage, 2, 0x20, false},
    {kLogicVoltage, 2, 0x24, false},   {kDemoMotion, 2, 0x28, true},       {kTargetPosition, 4, 0x2C, true},
    {kMotorTemperature, 4, 0x30, false}, {kOperatingMode, 1, 0x34, true},  {kMotorName, kMotorNameSize, 0x38, true},
    {kOperatingHours, 4, 0x48, false}, {kOperatingMs, 4, 0x4C, false},
    {kOverrideMask, 2, 0x50, true},    {kOverrideValue, 2, 0x54, true},    {kErrorSource, 2, 0x58, false},
    {kErrorCode, 2, 0x5C, false},      {kSelector, 2, 0x60, true},         {kCommandHeader, 2, 0x64, true},
    {kCommandEcho, 2, 0x68, false},    {6050, 4, 0x6C, false},             {6051, 4, 0x70, false},
    {6052, 4, 0x74, false},            {6053, 4, 0x78, false},             {6054, 4, 0x7C, false},
    {6055, 4, 0x80, false},            {6056, 4, 0x84, false},             {6057, 4, 0x88, false},
    {kForceFactor, 4, 0x8C, false},    {kCommandBlock, 32, 0x90, true},
};
// The end of the command block (0x90 + 32). Refresh builds, and TakeWrites reads, exactly this
// many bytes.
constexpr uint32_t kMirrorBytes = 0xB0;
// The force constant shown as the force factor, in mN per A.
constexpr int32_t kForceConstant = 12'500;

// Echoes the command byte followed by a status; a successful read then appends the value bytes.
Bytes Reply(uint8_t command, uint8_t status) { return Bytes{command, status}; }

// Interprets all of the value's bytes as one little-endian number.
uint64_t Unsigned(const Bytes& value) { return LittleEndianValue(value.data(), value.size()); }

// Sign-extends from the value's byte count, so a 4-byte target arrives as a signed position.
int64_t Signed(const Bytes& value) { return SignExtend(Unsigned(value), static_cast<unsigned>(value.size())); }

// The first clamp keeps llround within int64 range before the second clamp narrows to the wire
// type. For example, 2.5e10 with the int32 limits gives 2147483647. llround rounds halves away
// from zero, so -2.5 gives -3.
int64_t Rounded(double value, int64_t low, int64_t high) {
    return std::clamp<int64_t>(std::llround(std::clamp(value, -9e18, 9e18)), low, high);
}

// The controller's 4-byte float: mantissa (bit 15 set, truncated), exponent byte, sign bit.
void PutTvkFloat(Bytes& out, double value) {
    // Zero has no mantissa with bit 15 set, and infinities and NaN have no exponent, so all of
    // these encode as four zero bytes.
    if (value == 0 || !std::isfinite(value)) {
        PutLittleEndian(out, 0, 4);
        return;
    }
    int exponent = 0;
    // frexp yields |value| = f × 2^exponent with f in [0.5, 1), so e = exponent − 1 puts |value|
    // in [2^e, 2^(e+1)).
    std::frexp(std::fabs(value), &exponent);
    const int e = std::clamp(exponent - 1, -128, 127);
    // Scaling by 2^(15−e) puts the mantissa in [32768, 65536), and floor truncates it. For
    // example, 250 has e = 7, and 250 × 256 = 64000 = 0xFA00, which gives the bytes 00 FA 07 00.
    // The min caps the mantissa when the exponent was clamped.
    const auto m = static_cast<uint32_t>(std::min(65535.0, std::floor(std::ldexp(std::fabs(value), 15 - e))));
    out.push_back(static_cast<uint8_t>(m & 0xFF));
    out.push_back(static_cast<uint8_t>(m >> 8));
    out.push_back(static_cast<uint8_t>(static_cast<int8_t>(e)));
    out.push_back(value < 0 ? 0x80 : 0x00);
}

}  // namespace

// motion_ is built on model_, which is declared before it and so is constructed first. Reordering
// these members would hand motion_ an unconstructed model.
MotorVariables::MotorVariables(Memory& memory, MotorSettings settings, MotionHost host)
    : memory_(memory), model_(settings), motion_(model_, std::move(host)) {}

const std::vector<MotorVariable>& MotorVariables::Table() { return kTable; }

// A linear scan over the fixed table; null for any UPID not in it.
const MotorVariable* MotorVariables::Find(uint16_t upid) noexcept {
    for (const MotorVariable& v : kTable)
        if (v.upid == upid) return &v;
    return nullptr;
}

// Converts the distance below RAM's end from bytes to words (divided by the data size), then to
// addresses (times AddrIncrement). For example, with 0x10000 RAM bytes, 2-byte words and an
// increment of 1, the mirror starts at ram_base + 0x7800. Only data sizes that divide 4 pass, so a
// 4-byte-aligned variable never splits a word.
std::optional<uint32_t> MotorVariables::MirrorStart() const {
    const MemoryMap& map = memory_.Map();
    const uint32_t size = memory_.DataSize();
    if (4 % size != 0 || map.ram_bytes < kMotorMirrorFromRamEnd) return std::nullopt;
    return map.ram_base + (map.ram_bytes - kMotorMirrorFromRamEnd) / size * memory_.AddrIncrement();
}

std::optional<uint32_t> MotorVariables::Address(uint16_t upid) const {
    const MotorVariable* v = Find(upid);
    const std::optional<uint32_t> start = MirrorStart();
    if (!v || !start) return std::nullopt;
    // Moves the mirror start on by the variable's byte offset, using the memory's own address
    // arithmetic.
    return memory_.Advance(*start, v->mirror_offset);
}

// Appends exactly v.size bytes for each table entry. The warn word and operating time are worked
// out on every call, whichever variable is asked for.
void MotorVariables::Encode(const MotorVariable& v, const MotorState& s, int64_t at_us, Bytes& out) {
    const OperatingTime time = OperatingTimeAt(operating_hours_, at_us);
    uint16_t warn = 0;
    if (s.temperature > kHotTemperature) warn |= kHotMotor;
    if (s.bus_mv < kLowBusMv) warn |= kLowBus;
    switch (v.upid) {
        case kControlWord: PutLittleEndian(out, motion_.ControlWord(), 2); break;
        case kStatusWord:
            // Ready and enabled are always set; the other bits follow the model state and the
            // motion interface.
            PutLittleEndian(out, kReady | kEnabled | (s.demo ? kDemoBit : 0) | (s.in_motion ? kInMotion : 0) |
                           (s.at_target ? kAtTarget : 0) | (motion_.Homed(at_us) ? kHomed : 0), 2);
            break;
        case kStateWord: PutLittleEndian(out, motion_.StateWord(at_us), 2); break;
        case kOverrideMask: PutLittleEndian(out, motion_.OverrideMask(), 2); break;
        case kOverrideValue: PutLittleEndian(out, motion_.OverrideValue(), 2); break;
        case kErrorSource: PutLittleEndian(out, motion_.ErrorSource(), 2); break;
        case kErrorCode: PutLittleEndian(out, motion_.ErrorCode(), 2); break;
        case kSelector: PutLittleEndian(out, motion_.Selector(), 2); break;
        case kCommandHeader: PutLittleEndian(out, motion_.Header(), 2); break;
        case kCommandEcho: PutLittleEndian(out, motion_.Echo(), 2); break;
        case kForceFactor: PutLittleEndian(out, kForceConstant, 4); break;
        case kCommandBlock: out.insert(out.end(), motion_.Block().begin(), motion_.Block().end()); break;
        case kActualPosition: PutLittleEndian(out, Rounded(s.actual, INT32_MIN, INT32_MAX), 4); break;
        case kDemandPosition: PutLittleEndian(out, Rounded(s.demand, INT32_MIN, INT32_MAX), 4); break;
        // The divide by 10 turns the model's position units per second into the wire's velocity
        // unit.
        case kActualVelocity: PutLittleEndian(out, Rounded(s.velocity / 10, INT32_MIN, INT32_MAX), 4); break;
        case kMotorCurrent: PutLittleEndian(out, Rounded(s.current_ma, INT16_MIN, INT16_MAX), 2); break;
        case kWarnWord: PutLittleEndian(out, warn, 2); break;
        case kBusVoltage: PutLittleEndian(out, Rounded(s.bus_mv, 0, UINT16_MAX), 2); break;
        case kLogicVoltage: PutLittleEndian(out, Rounded(s.logic_mv, 0, UINT16_MAX), 2); break;
        case kDemoMotion: PutLittleEndian(out, s.demo ? 1 : 0, 2); break;
        case kTargetPosition: PutLittleEndian(out, Rounded(s.target, INT32_MIN, INT32_MAX), 4); break;
        case kMotorTemperature: PutTvkFloat(out, s.temperature); break;
        case kOperatingMode: PutLittleEndian(out, mode_, 1); break;
        case kMotorName:
            out.insert(out.end(), name_.begin(), name_.end());
            // Pads the name with zeros to the full 16 bytes; Write keeps name_ no longer than
            // that.
            out.resize(out.size() + (kMotorNameSize - name_.size()), 0);
            break;
        case kOperatingHours: PutLittleEndian(out, time.hours, 4); break;
        case kOperatingMs: PutLittleEndian(out, time.ms, 4); break;
        default:
            if (v.upid >= kFirstCommandWord && v.upid <= kLastCommandWord)
                PutLittleEndian(out, motion_.ParameterWord(v.upid - kFirstCommandWord), 4);
            else
                PutLittleEndian(out, 0, v.size);
            break;
    }
}

bool MotorVariables::Raw(uint16_t upid, int64_t at_us, Bytes& out) {
    const MotorVariable* v = Find(upid);
    if (!v) return false;
    // Evaluates the model at at_us, which may lie between or before telegrams. An unknown UPID
    // leaves out untouched.
    Encode(*v, model_.At(at_us), at_us, out);
    return true;
}

// Reads the raw memory first and passes any failure status straight back, leaving out unchanged.
// Only after that are bytes overlaid with values from the model.
uint8_t MotorVariables::RawAt(uint32_t address, size_t count, int64_t at_us, Bytes& out) {
    Bytes bytes;
    if (uint8_t status = memory_.Read(address, count, bytes)) return status;
    const std::optional<uint32_t> start = MirrorStart();
    const MemoryMap& map = memory_.Map();
    // The upper bound is RAM's end in address units, reached by the same bytes → words → addresses
    // conversion as MirrorStart.
    if (start && address >= map.ram_base && address < map.ram_base + map.ram_bytes / memory_.DataSize() * memory_.AddrIncrement()) {
        // Byte offsets from the mirror's start; the range may begin before it.
        const int64_t from = (static_cast<int64_t>(address) - *start) / memory_.AddrIncrement() * memory_.DataSize();
        const int64_t to = from + static_cast<int64_t>(count);
        // Skips the model evaluation when the range does not overlap the mirror's 0xB0 bytes.
        if (to > 0 && from < kMirrorBytes) {
            const MotorState s = model_.At(at_us);
            for (const MotorVariable& v : kTable) {
                Bytes value;
                Encode(v, s, at_us, value);
                for (size_t i = 0; i < value.size(); ++i) {
                    const int64_t at = v.mirror_offset + static_cast<int64_t>(i);
                    // Copies only the variable bytes that fall inside [from, to); mirror gaps keep
                    // the memory's bytes.
                    if (at >= from && at < to) bytes[static_cast<size_t>(at - from)] = value[i];
                }
            }
        }
    }
    out.insert(out.end(), bytes.begin(), bytes.end());
    return 0;
}

bool MotorVariables::Handles(const Bytes& request) noexcept {
    // Needs command, mode and both UPID bytes. Any mode is accepted here so that Answer can reply
    // with the proper status.
    return request.size() >= 4 && (request[0] == 0x88 || request[0] == 0x89) &&
           Find(static_cast<uint16_t>(request[2] | request[3] << 8)) != nullptr;
}

Bytes MotorVariables::Answer(const Bytes& request, int64_t now_us) {
    const uint8_t command = request[0], mode = request[1];
    // Expects a request that Handles accepted; Find's result is dereferenced without a check.
    const MotorVariable& v = *Find(static_cast<uint16_t>(request[2] | request[3] << 8));
    if (command == 0x88) {
        // A read must be exactly 4 bytes. Mode 0 answers unknown UPID, any mode above 1 answers
        // bad length, and mode 1 appends the value.
        if (request.size() != 4 || mode > 1) return Reply(command, kBadLength);
        if (mode != 1) return Reply(command, kUnknownUpid);  // no parameter of that UPID in ROM
        Bytes out = Reply(command, 0);
        Raw(v.upid, now_us, out);
        return out;
    }
    // For writes, modes 0 and 2 answer unknown UPID and anything above 2 answers bad length.
    if (mode > 2) return Reply(command, kBadLength);
    if (mode != 1) return Reply(command, kUnknownUpid);
    if (!v.writable) return Reply(command, kAccessRefused);
    const Bytes value(request.begin() + 4, request.end());
    const bool text = v.upid == kMotorName || v.upid == kCommandBlock;
    // The name and the command block accept 1 up to their size in bytes; every other variable
    // needs its exact size. For example, 3 bytes for the target position answer bad length.
    if (text ? value.empty() || value.size() > v.size : value.size() != v.size) return Reply(command, kBadLength);
    // clamp is false, so a value outside the limits is refused with kOutsideLimits rather than
    // applied.
    return Reply(command, Write(v, value, now_us, false));
}

// clamp is true for writes found in the mirror, which cannot be answered with a status. There, a
// demo value above 1 switches the demo on, an out-of-range target is clamped by MoveTo, and an
// unknown mode is ignored with 0.
uint8_t MotorVariables::Write(const MotorVariable& v, const Bytes& value, int64_t now_us, bool clamp) {
    const MotorSettings& limits = model_.Settings();
    switch (v.upid) {
        case kControlWord: motion_.WriteControlWord(static_cast<uint16_t>(Unsigned(value)), now_us); return 0;
        case kOverrideMask: motion_.WriteOverrideMask(static_cast<uint16_t>(Unsigned(value)), now_us); return 0;
        case kOverrideValue: motion_.WriteOverrideValue(static_cast<uint16_t>(Unsigned(value)), now_us); return 0;
        case kSelector: motion_.WriteSelector(static_cast<uint16_t>(Unsigned(value))); return 0;
        case kCommandHeader: motion_.WriteHeader(static_cast<uint16_t>(Unsigned(value)), now_us); return 0;
        case kCommandBlock: {
            // Fewer than 32 bytes leave zeros after them.
            std::array<uint8_t, 32> block{};
            std::copy_n(value.begin(), std::min(value.size(), block.size()), block.begin());
            motion_.WriteBlock(block);
            return 0;
        }
        case kDemoMotion: {
            const uint64_t on = Unsigned(value);
            if (on > 1 && !clamp) return kOutsideLimits;
            model_.SetDemo(on != 0, now_us);
            return 0;
        }
        case kTargetPosition: {
            const auto target = static_cast<double>(Signed(value));
            if (!clamp && (target < limits.min_position || target > limits.max_position)) return kOutsideLimits;
            model_.MoveTo(target, now_us);  // clamped to the limits
            return 0;
        }
        case kOperatingMode: {
            const auto m = static_cast<uint8_t>(Unsigned(value));
            if (std::find(std::begin(kModes), std::end(kModes), m) == std::end(kModes)) return clamp ? 0 : kOutsideLimits;
            mode_ = m;
            return 0;
        }
        case kMotorName: {
            // The name ends at the first zero byte, so the zero padding in a mirror write shortens
            // it; it is then cut to 16 bytes.
            const auto end = std::find(value.begin(), value.end(), 0);
            name_.assign(value.begin(), end);
            name_.resize(std::min(name_.size(), kMotorNameSize));
            return 0;
        }
        // Read-only variables land here.
        default: return kAccessRefused;
    }
}

// Rebuilds the whole 0xB0-byte image, with zeros between variables, and writes it to RAM. It keeps
// a copy so that TakeWrites can tell which bytes the next telegram changed.
void MotorVariables::Refresh(int64_t now_us) {
    const std::optional<uint32_t> start = MirrorStart();
    if (!start) return;
    const MotorState s = model_.At(now_us);
    mirror_.assign(kMirrorBytes, 0);
    for (const MotorVariable& v : kTable) {
        Bytes value;
        Encode(v, s, now_us, value);
        std::copy(value.begin(), value.end(), mirror_.begin() + v.mirror_offset);
    }
    memory_.Write(*start, mirror_.data(), mirror_.size());
}

// Does nothing until a Refresh has filled mirror_, or when the read fails.
void MotorVariables::TakeWrites(int64_t now_us) {
    const std::optional<uint32_t> start = MirrorStart();
    Bytes now;
    if (!start || mirror_.size() != kMirrorBytes || memory_.Read(*start, kMirrorBytes, now) != 0) return;
    for (const MotorVariable& v : kTable) {
        const auto first = static_cast<std::ptrdiff_t>(v.mirror_offset), last = first + v.size;
        // Only writable variables whose bytes differ from the last image are applied. Changed
        // read-only bytes stay in RAM until the next Refresh overwrites them.
        if (!v.writable || std::equal(now.begin() + first, now.begin() + last, mirror_.begin() + first)) continue;
        Write(v, Bytes(now.begin() + first, now.begin() + last), now_us, true);
    }
    // Takes the current bytes as the new reference, so the same change is not applied twice.
    mirror_ = now;
}

}  // namespace tarvik::sim
