// The simulated controller's parameters by UPID: RAM and ROM values, access and limits; the
// answers to reading (0x88) and writing (0x89) by UPID, and what a reset does to them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "sim/controller/model.h"
#include "sim/wire/wire_frames.h"

namespace tarvik::sim {

// The low `size` bytes of value, least significant first.
std::string LittleEndian(int64_t value, size_t size);

class ParameterStore {
public:
    // `parameters` sorted by UPID, each UPID once (as Model keeps them).
    explicit ParameterStore(std::vector<SimParameter> parameters);

    // 88 m lo hi: m 0 reads ROM, 1 RAM.
    Bytes Read(const Bytes& request) const;
    // 89 m lo hi value: m 2 writes both, 0 ROM, 1 RAM.
    Bytes Write(const Bytes& request);
    // What a controller reset does: every RAM value takes its ROM value.
    void Reset();

    const SimParameter* Find(uint16_t upid) const noexcept;
    const std::vector<SimParameter>& List() const noexcept { return parameters_; }
    // Adds the parameters of UPIDs the store does not hold.
    void Keep(const std::vector<SimParameter>& parameters);
    // Sets RAM and ROM of a text parameter the store holds (cut to its MaxSize).
    void SetText(uint16_t upid, const std::string& text);
    // The RAM value of a text parameter up to its first zero byte; "" for an unknown UPID.
    std::string Text(uint16_t upid) const;

private:
    std::vector<SimParameter> parameters_;
};

}  // namespace tarvik::sim
