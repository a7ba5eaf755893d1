/*
 * Runs the drive's operating state machine lazily: the state moves only when a write or a query
 * passes the time and calls Follow, which reads the combined control word and the motor model. New
 * command headers are unpacked from the parameter block and executed against the MotorModel. Every
 * refusal goes through RaiseError, which logs through the host and holds the error state until it
 * is acknowledged.
 */
#include "sim/motor/motion_interface.h"

namespace tarvik::sim {
namespace {

constexpr uint16_t kSwitchOn = 0x0001, kEnableOperation = 0x0008, kErrorAcknowledge = 0x0080;
constexpr uint16_t kCommandsFromPc = 0x0010;
// Parameter 5100 + n forces control word bit n while it is non-zero.
constexpr uint16_t kFirstForcingParameter = 5100;
// Command master IDs.
constexpr uint8_t kMove = 0x01, kHome = 0x02, kWriteParameter = 0x03, kStop = 0x04;

}  // namespace

MotionInterface::MotionInterface(MotorModel& model, MotionHost host) : model_(model), host_(std::move(host)) {}

uint16_t MotionInterface::ControlWord() const {
    uint16_t forced = 0;
    for (uint16_t bit = 0; bit < 16; ++bit)
        if (host_.parameter(static_cast<uint16_t>(kFirstForcingParameter + bit)) != 0) forced |= static_cast<uint16_t>(1u << bit);
    // Forced bits are OR'd in, so they can set a bit but never clear one: stored 0x0001, mask and
    // value 0x0008, and parameter 5107 non-zero give 0x0089.
    return static_cast<uint16_t>((stored_ & ~override_mask_) | (override_value_ & override_mask_) | forced);
}

void MotionInterface::WriteControlWord(uint16_t value, int64_t now_us) {
    stored_ = value;
    Follow(now_us);
}

void MotionInterface::WriteOverrideMask(uint16_t value, int64_t now_us) {
    override_mask_ = value;
    Follow(now_us);
}

void MotionInterface::WriteOverrideValue(uint16_t value, int64_t now_us) {
    override_value_ = value;
    Follow(now_us);
}

uint8_t MotionInterface::MainState(int64_t now_us) {
    Follow(now_us);
    return state_;
}

bool MotionInterface::Homed(int64_t now_us) {
    Follow(now_us);
    return homed_;
}

bool MotionInterface::OperationEnabled(int64_t now_us) {
    const uint8_t state = MainState(now_us);
    return state == kOperationEnabled || state == kHoming || state == kGoingToPosition;
}

uint16_t MotionInterface::StateWord(int64_t now_us) {
    const uint8_t main = MainState(now_us);
    const MotorState s = model_.At(now_us);
    const uint8_t sub = s.demo ? 3 : s.in_motion ? 2 : 1;
    return static_cast<uint16_t>(main << 8 | sub);
}

void MotionInterface::Follow(int64_t now_us) {
    const uint16_t control = ControlWord();
    // A rising edge against the word the last Follow saw; because that word is updated in every
    // state, a bit 7 held through an error must be cleared and set again.
    const bool acknowledged = (control & kErrorAcknowledge) && !(last_control_ & kErrorAcknowledge);
    last_control_ = control;
    if (state_ == kError) {
        // An acknowledge leads only to 2; a later Follow moves on from there.
        if (acknowledged) state_ = kReadyToSwitchOn;
        return;
    }
    const bool running = state_ == kOperationEnabled || state_ == kHoming || state_ == kGoingToPosition;
    if (running && (!(control & kSwitchOn) || !(control & kEnableOperation))) model_.SetDemo(false, now_us);
    if (!(control & kSwitchOn)) {
        state_ = kReadyToSwitchOn;
        return;
    }
    if (!(control & kEnableOperation)) {
        state_ = kReadyToOperate;
        return;
    }
    if (state_ == kReadyToSwitchOn || state_ == kReadyToOperate) state_ = kOperationEnabled;
    // A command's motion has begun once the clock passed its start.
    if ((state_ == kHoming || state_ == kGoingToPosition) && now_us > command_us_ && !model_.At(now_us).in_motion) {
        // Homed is set only when a homing run ends undisturbed; a stop turns it into going to
        // position first.
        if (state_ == kHoming) homed_ = true;
        state_ = kOperationEnabled;
    }
}

void MotionInterface::WriteHeader(uint16_t value, int64_t now_us) {
    header_ = value;
    // The header is stored in any case; a repeated count nibble, or a selector without the PC bit,
    // takes nothing.
    if (!(selector_ & kCommandsFromPc) || (value & 0xF) == (echo_ & 0xF)) return;
    echo_ = value;
    // Word w is block bytes 4w to 4w+3, little-endian: bytes 01 02 03 04 give 0x04030201.
    for (size_t w = 0; w < words_.size(); ++w) {
        words_[w] = 0;
        for (size_t i = 0; i < 4; ++i) words_[w] |= static_cast<uint32_t>(block_[4 * w + i]) << (8 * i);
    }
    // The echo is already set, so a refused command is not taken again on the same count nibble.
    if (!OperationEnabled(now_us)) {
        RaiseError(kCommandRefused, value, now_us);
        return;
    }
    host_.log(false, kCommandTaken, value);
    Execute(now_us);
}

void MotionInterface::RaiseError(uint16_t code, uint16_t value, int64_t now_us) {
    Follow(now_us);
    error_source_ = kMotionSource;
    error_code_ = code;
    host_.log(true, code, value);
    if (state_ == kOperationEnabled || state_ == kHoming || state_ == kGoingToPosition) model_.SetDemo(false, now_us);
    state_ = kError;
}

// Offsets count from 2: offset 2 reads block bytes 0 to 3, offset 4 reads bytes 2 to 5.
int32_t MotionInterface::BlockInt32(int offset) const {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(block_[static_cast<size_t>(offset - 2 + i)]) << (8 * i);
    return static_cast<int32_t>(value);
}

uint16_t MotionInterface::BlockUInt16(int offset) const {
    return static_cast<uint16_t>(block_[static_cast<size_t>(offset - 2)] | block_[static_cast<size_t>(offset - 1)] << 8);
}

void MotionInterface::Execute(int64_t now_us) {
    // Header 0x0111 gives master 1 (move), sub 1 and count 1.
    const uint8_t master = static_cast<uint8_t>(echo_ >> 8), sub = static_cast<uint8_t>(echo_ >> 4 & 0xF);
    const MotorSettings& limits = model_.Settings();
    switch (master) {
    case kMove: {
        double target = BlockInt32(2);
        // Sub 1 makes the target relative to the current demand position.
        if (sub == 1) target += model_.At(now_us).demand;
        if (target < limits.min_position || target > limits.max_position) {
            RaiseError(kCommandRefused, echo_, now_us);
            return;
        }
        model_.MoveTo(target, now_us);
        command_us_ = now_us;
        state_ = kGoingToPosition;
        return;
    }
    case kHome:
        homed_ = false;
        model_.MoveTo(0, now_us);
        command_us_ = now_us;
        state_ = kHoming;
        return;
    case kWriteParameter:
        // The UPID comes from block bytes 0 and 1, the value from bytes 2 to 5.
        if (!host_.set_parameter(BlockUInt16(2), BlockInt32(4))) RaiseError(kCommandRefused, echo_, now_us);
        return;
    case kStop:
        model_.SetDemo(false, now_us);
        if (state_ == kHoming) state_ = kGoingToPosition;  // braking; not homed
        return;
    default:
        // Outputs, waits, table entries and no operation change nothing the simulator models.
        return;
    }
}

}  // namespace tarvik::sim
