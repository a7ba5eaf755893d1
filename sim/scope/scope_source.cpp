// The scope's samples: from the parameter store and RAM, or from the motor model.
#include "sim/scope/scope_source.h"

#include "sim/controller/memory.h"
#include "sim/controller/parameter_store.h"
#include "sim/controller/sim_status.h"
#include "sim/motor/motor_variables.h"

namespace tarvik::sim {

namespace {

// A narrower signed number widened, as the engine expects of Sample.
uint64_t LittleEndianNumber(const uint8_t* bytes, size_t count, bool is_signed) {
    const uint64_t raw = LittleEndianValue(bytes, count);
    return is_signed ? static_cast<uint64_t>(SignExtend(raw, static_cast<unsigned>(count))) : raw;
}

}  // namespace

uint8_t StoreScopeSource::Check(const ScopeVariable& variable) {
    if (variable.byUpid) {
        if (variable.key > 0xFFFF) return kUnknownUpid;
        const SimParameter* p = parameters_.Find(static_cast<uint16_t>(variable.key));
        if (!p) return kUnknownUpid;
        // A text has no value to record; a RAM value the controller does not let be read neither.
        if (p->size == 0 || !(p->access & 1)) return kAccessRefused;
        return 0;
    }
    Bytes probe;
    return memory_.Read(variable.key, variable.size, probe);
}

uint64_t StoreScopeSource::Sample(const ScopeVariable& variable, int64_t) {
    if (variable.byUpid) {
        const SimParameter* p = parameters_.Find(static_cast<uint16_t>(variable.key));
        if (!p || p->size == 0) return 0;  // gone since the set-up (a reset to other firmware)
        return LittleEndianNumber(reinterpret_cast<const uint8_t*>(p->ram.data()), p->ram.size(), p->is_signed);
    }
    Bytes bytes;
    if (memory_.Read(variable.key, variable.size, bytes) != 0) return 0;
    return LittleEndianNumber(bytes.data(), bytes.size(), false);
}

uint8_t MotorScopeSource::Check(const ScopeVariable& variable) {
    if (variable.byUpid) return variable.key <= 0xFFFF && MotorVariables::Find(static_cast<uint16_t>(variable.key)) ? 0 : others_.Check(variable);
    return others_.Check(variable);  // the same addresses, whether mirrored or not
}

uint64_t MotorScopeSource::Sample(const ScopeVariable& variable, int64_t time_us) {
    Bytes bytes;
    if (variable.byUpid) {
        if (variable.key > 0xFFFF || !motor_.Raw(static_cast<uint16_t>(variable.key), time_us, bytes))
            return others_.Sample(variable, time_us);
        return LittleEndianNumber(bytes.data(), bytes.size(), true);
    }
    if (motor_.RawAt(variable.key, variable.size, time_us, bytes) != 0) return 0;
    return LittleEndianNumber(bytes.data(), bytes.size(), false);
}

}  // namespace tarvik::sim
