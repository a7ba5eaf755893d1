// The drive's motion interface as the simulated controller runs it: the control word with its
// manual override and the bits forced by parameters, the operating state machine, and motion
// commands taken from the command header and parameter block.
//
// Main states (state word bits 15..8):
//   2 Ready to Switch On: after start and after an acknowledged error; control word bit 0 clear.
//   6 Ready to Operate: bit 0 set, bit 3 clear.
//   8 Operation Enabled: bits 0 and 3 set; commands are executed only here.
//   9 Homing: a homing command runs (the motor goes to 0); then homed and back to 8.
//   15 Going To Position: a move command runs; back to 8 at the target.
//   4 Error: entered when an error is logged; left for 2 on a rising control word bit 7.
// Clearing bit 3 in 8, 9 or 15 stops the motor and goes to 6; clearing bit 0 goes to 2.
// The sub state (bits 7..0) is 1 at standstill, 2 while positioning, 3 in the demo motion.
//
// A header written to 6048 is taken when 6020 bit 4 is set and its count nibble (bits 3..0)
// differs from the last taken one: 6049 echoes it, 6050..6057 copy the 32 bytes of 6100, and
// message 0x102 is logged. Outside state 8 the command is refused with error 0x31 instead.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "sim/motor/motor_model.h"

namespace tarvik::sim {

// What the interface needs of its controller.
struct MotionHost {
    // A parameter's value by UPID; 0 when the firmware has none.
    std::function<int64_t(uint16_t upid)> parameter = [](uint16_t) { return int64_t{0}; };
    // Sets a parameter's RAM value (the "Write Parameter" command); false when refused.
    std::function<bool(uint16_t upid, int64_t value)> set_parameter = [](uint16_t, int64_t) { return false; };
    // Logs a message or an error of the motion source with one value.
    std::function<void(bool error, uint16_t code, uint16_t value)> log = [](bool, uint16_t, uint16_t) {};
};

class MotionInterface {
public:
    static constexpr uint16_t kMotionSource = 4097;
    static constexpr uint16_t kCommandTaken = 0x102;
    static constexpr uint16_t kCommandRefused = 0x31;
    static constexpr uint8_t kReadyToSwitchOn = 2, kError = 4, kReadyToOperate = 6, kOperationEnabled = 8,
                             kHoming = 9, kGoingToPosition = 15;

    MotionInterface(MotorModel& model, MotionHost host);

    // 6000 as read: the stored bits, the overridden ones from 6004, the ones forced by 5100..5115.
    uint16_t ControlWord() const;
    void WriteControlWord(uint16_t value, int64_t now_us);
    uint16_t OverrideMask() const noexcept { return override_mask_; }
    void WriteOverrideMask(uint16_t value, int64_t now_us);
    uint16_t OverrideValue() const noexcept { return override_value_; }
    void WriteOverrideValue(uint16_t value, int64_t now_us);

    // The state word at `now_us` (the state machine follows the motor first).
    uint16_t StateWord(int64_t now_us);
    uint8_t MainState(int64_t now_us);
    bool Homed(int64_t now_us);
    bool OperationEnabled(int64_t now_us);

    uint16_t Selector() const noexcept { return selector_; }
    void WriteSelector(uint16_t value) noexcept { selector_ = value; }
    uint16_t Header() const noexcept { return header_; }
    void WriteHeader(uint16_t value, int64_t now_us);
    uint16_t Echo() const noexcept { return echo_; }
    uint32_t ParameterWord(int index) const { return words_.at(static_cast<size_t>(index)); }
    const std::array<uint8_t, 32>& Block() const noexcept { return block_; }
    void WriteBlock(const std::array<uint8_t, 32>& block) noexcept { block_ = block; }
    uint16_t ErrorSource() const noexcept { return error_source_; }
    uint16_t ErrorCode() const noexcept { return error_code_; }

    // An error of the drive: logged, shown in 6011/6012, and the state machine goes to 4.
    void RaiseError(uint16_t code, uint16_t value, int64_t now_us);

private:
    void Follow(int64_t now_us);
    void Execute(int64_t now_us);
    int32_t BlockInt32(int offset) const;
    uint16_t BlockUInt16(int offset) const;

    MotorModel& model_;
    MotionHost host_;
    uint16_t stored_ = 0;
    uint16_t override_mask_ = 0, override_value_ = 0;
    uint16_t last_control_ = 0;
    uint8_t state_ = kReadyToSwitchOn;
    bool homed_ = false;
    uint16_t selector_ = 0;
    uint16_t header_ = 0, echo_ = 0;
    std::array<uint32_t, 8> words_{};
    std::array<uint8_t, 32> block_{};
    uint16_t error_source_ = 0, error_code_ = 0;
    int64_t command_us_ = 0;  // when the running move or homing began
};

}  // namespace tarvik::sim
