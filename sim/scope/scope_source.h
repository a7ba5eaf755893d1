// Where the scope engine takes its samples from: a controller variable named by UPID or by RAM
// address, read at a simulator time. The engine sees only this interface, so the source of the
// values (the parameter store and RAM, or the motor model) is chosen in one place.
#pragma once

#include <cstdint>

namespace tarvik::sim {

class Memory;
class MotorVariables;
class ParameterStore;

struct ScopeVariable {
    bool byUpid = false;
    uint32_t key = 0;   // the UPID, or the RAM address
    uint8_t size = 0;   // bytes of one sample, 1 to 6
};

class ScopeSource {
public:
    virtual ~ScopeSource() = default;
    // 0 when the variable can be sampled, else the status a set-up command naming it answers.
    virtual uint8_t Check(const ScopeVariable& variable) = 0;
    // The variable's value at `time_us` as a raw number (a narrower variable sign-extended); the
    // engine keeps its low `size` bytes.
    virtual uint64_t Sample(const ScopeVariable& variable, int64_t time_us) = 0;
};

// Samples what the controller holds now: a UPID's RAM value from the parameter store (sign
// extended for a signed parameter), an address's bytes from RAM. Time plays no part.
class StoreScopeSource final : public ScopeSource {
public:
    StoreScopeSource(const ParameterStore& parameters, const Memory& memory) : parameters_(parameters), memory_(memory) {}
    uint8_t Check(const ScopeVariable& variable) override;
    uint64_t Sample(const ScopeVariable& variable, int64_t time_us) override;

private:
    const ParameterStore& parameters_;
    const Memory& memory_;
};

// Samples the motor model at the sample's time: its variables by UPID, and RAM through the
// motor's mirror (other addresses as RAM holds them); UPIDs that are no motor variable come from
// `others`.
class MotorScopeSource final : public ScopeSource {
public:
    MotorScopeSource(MotorVariables& motor, ScopeSource& others) : motor_(motor), others_(others) {}
    uint8_t Check(const ScopeVariable& variable) override;
    uint64_t Sample(const ScopeVariable& variable, int64_t time_us) override;

private:
    MotorVariables& motor_;
    ScopeSource& others_;
};

}  // namespace tarvik::sim
