// The simulated controller's state: its model (geometry, status and identity, firmware modules,
// information list), its parameters (parameter_store.h), its memory (memory.h) with the
// information list in flash (info_list.h) and the status word, answering one request telegram at
// a time.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "sim/controller/memory.h"
#include "sim/controller/model.h"
#include "sim/controller/parameter_store.h"
#include "sim/controller/sim_status.h"
#include "sim/logs/log_rings.h"
#include "sim/motor/motor_variables.h"
#include "sim/scope/scope_engine.h"
#include "sim/scope/scope_source.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

// A flash job longer than this answers "still working" again after each such interval.
constexpr int64_t kStillWorkingIntervalUs = 10'000'000;
constexpr uint16_t kProgramRunning = 0x4000;  // status word bit set by start, cleared by stop and reset

class Controller {
public:
    explicit Controller(Model model = DefaultModel());
    // Its parts refer to each other.
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // The response telegram to `request` (never empty for a non-empty request), answered at the
    // simulator time of the last SetClock.
    Bytes Answer(const Bytes& request);
    // The simulator's monotonic time in microseconds since it started; the motor runs on it.
    void SetClock(int64_t now_us) noexcept { clock_us_ = std::max(clock_us_, now_us); }
    int64_t Clock() const noexcept { return clock_us_; }
    // The motor and its variables (by UPID and mirrored in RAM); the oscilloscope samples
    // through Motor().Raw and Motor().RawAt.
    MotorVariables& Motor() noexcept { return motor_; }
    // The oscilloscope (0x84, 0x85, 0x86 and its events), sampling the motor model.
    ScopeEngine& Scope() noexcept { return scope_; }
    // The message and error logs (0x04).
    LogRings& Logs() noexcept { return logs_; }
    // Logs an entry stamped with the operating time now.
    void LogNow(LogRing ring, uint16_t id, uint16_t code);
    // How long the controller works on `request` before its final answer; more than 0 means it
    // answers "still working" first (flash operations).
    int64_t WorkTimeUs(const Bytes& request) const;

    const Model& GetModel() const noexcept { return model_; }
    const ParameterStore& Parameters() const noexcept { return parameters_; }
    uint16_t StatusWord() const noexcept { return status_word_; }
    void SetStatusWord(uint16_t value) noexcept { status_word_ = value; }
    // From the nth status answer on (counted from 1) the controller answers with the model's
    // SwapIdentity, as another controller put on the same port; 0 never.
    void SwapIdentityAt(unsigned n) noexcept { swap_at_ = n; }
    bool LoggedIn() const noexcept { return logged_in_; }
    const std::string& LoginText() const noexcept { return login_text_; }
    // The tree names of the modules the firmware runs: the model's at the start, the image's in
    // flash after a reset (none when that image is not whole).
    const std::vector<std::string>& RunningModules() const noexcept { return running_; }
    Memory& GetMemory() noexcept { return memory_; }
    const Memory& GetMemory() const noexcept { return memory_; }

private:
    Bytes Dispatch(const Bytes& request);
    bool LoginRead(const Bytes& request, Bytes& answer) const;
    Bytes Login(const Bytes& request);
    Bytes Status(const Bytes& request);
    Bytes ReadWord(const Bytes& request);
    Bytes WriteWord(const Bytes& request, bool flash);
    Bytes SetBits(const Bytes& request);
    Bytes Start(const Bytes& request);
    Bytes Erase(const Bytes& request);
    Bytes FindInfo(const Bytes& request);
    Bytes ReadBlock(const Bytes& request);
    Bytes WriteBlock(const Bytes& request, bool flash);
    Bytes CopyToFlash(const Bytes& request);
    Bytes ReadString(const Bytes& request);
    Bytes WriteString(const Bytes& request);
    Bytes Reset(const Bytes& request);
    Bytes Instance(const Bytes& request);
    void RestartFromFlash();
    std::vector<SimParameter> ParametersOf(const std::vector<std::string>& modules, const std::string& release) const;
    uint32_t AddressAt(const Bytes& request, size_t offset) const;

    Model model_;
    ParameterStore parameters_;
    Memory memory_;
    MotorVariables motor_;
    StoreScopeSource stored_values_;
    MotorScopeSource motor_values_;
    ScopeEngine scope_;
    LogRings logs_;
    int64_t clock_us_ = 0;
    uint16_t status_word_;
    unsigned swap_at_ = 0;
    unsigned status_answers_ = 0;
    bool logged_in_ = false;
    std::string login_text_;
    std::vector<std::string> running_;
};

}  // namespace tarvik::sim
