// The simulated controller's parameter store.
#include "sim/controller/parameter_store.h"

#include <algorithm>

#include "sim/controller/sim_status.h"

namespace tarvik::sim {

namespace {

// A reply is the echoed command byte and a status byte; a successful read appends the value after
// these two.
Bytes Reply(uint8_t command, uint8_t status) { return Bytes{command, status}; }

// The UPID is little-endian in bytes 2 and 3: 24 04 gives 0x0424, which is 1060.
uint16_t UpidOf(const Bytes& request) { return static_cast<uint16_t>(request[2] | request[3] << 8); }

// The number in `value` (little-endian), sign-extended for a signed parameter.
int64_t NumberOf(const SimParameter& p, const std::string& value) {
    uint64_t raw = 0;
    for (size_t i = 0; i < value.size() && i < 8; ++i) raw |= static_cast<uint64_t>(static_cast<uint8_t>(value[i])) << (8 * i);
    const unsigned bits = static_cast<unsigned>(8 * value.size());
    // A signed value's top bit is copied upward: FE FF gives 0xFFFE with bit 15 set, so -2; the
    // bits < 64 test keeps the shift defined for eight-byte values, which need no extension.
    if (p.is_signed && bits > 0 && bits < 64 && (raw >> (bits - 1)) & 1) raw |= ~uint64_t{0} << bits;
    return static_cast<int64_t>(raw);
}

bool WithinLimits(const SimParameter& p, const std::string& value) {
    if (p.size == 0) return true;  // a text: its length is checked before
    const int64_t n = NumberOf(p, value);
    if (n < p.low || n > p.high) return false;
    // With choices {0, 2, 5}, a value of 3 is refused even though it lies within [low, high].
    return p.choices.empty() || std::find(p.choices.begin(), p.choices.end(), n) != p.choices.end();
}

}  // namespace

std::string LittleEndian(int64_t value, size_t size) {
    std::string out;
    // Bytes above size are dropped: -2 with size 2 gives FE FF.
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
    return out;
}

ParameterStore::ParameterStore(std::vector<SimParameter> parameters) : parameters_(std::move(parameters)) {}

const SimParameter* ParameterStore::Find(uint16_t upid) const noexcept {
    // A binary search, so parameters_ must stay sorted by UPID; lower_bound gives the first entry
    // not below upid, hence the equality test.
    auto it = std::lower_bound(parameters_.begin(), parameters_.end(), upid,
                               [](const SimParameter& p, uint16_t u) { return p.upid < u; });
    return it != parameters_.end() && it->upid == upid ? &*it : nullptr;
}

std::string ParameterStore::Text(uint16_t upid) const {
    const SimParameter* p = Find(upid);
    if (!p) return "";
    return p->ram.substr(0, p->ram.find('\0'));
}

Bytes ParameterStore::Read(const Bytes& request) const {
    if (request.size() != 4 || request[1] > 1) return Reply(request[0], kBadLength);
    const SimParameter* p = Find(UpidOf(request));
    if (!p) return Reply(request[0], kUnknownUpid);
    const bool ram = request[1] == 1;
    if (!(p->access & (ram ? 1 : 4))) return Reply(request[0], kAccessRefused);
    Bytes out = Reply(request[0], 0);
    const std::string& value = ram ? p->ram : p->rom;
    out.insert(out.end(), value.begin(), value.end());
    // A padded text is answered with max_text bytes after the two reply bytes: max_text 20 and
    // value "V3" give 22 bytes.
    if (p->size == 0 && p->padded && value.size() < p->max_text) out.resize(2 + p->max_text, 0);
    return out;
}

Bytes ParameterStore::Write(const Bytes& request) {
    if (request.size() < 4 || request[1] > 2) return Reply(request[0], kBadLength);
    SimParameter* p = const_cast<SimParameter*>(Find(UpidOf(request)));
    if (!p) return Reply(request[0], kUnknownUpid);
    std::string value(request.begin() + 4, request.end());
    if (p->size ? value.size() != p->size : value.size() > p->max_text) return Reply(request[0], kBadLength);
    // Mode 1 sets ram only, 0 rom only, 2 both, and both then need their write bits; every check
    // runs before a store, so a refused write changes nothing.
    const bool ram = request[1] != 0, rom = request[1] != 1;
    if ((ram && !(p->access & 2)) || (rom && !(p->access & 8))) return Reply(request[0], kAccessRefused);
    if (!WithinLimits(*p, value)) return Reply(request[0], kOutsideLimits);
    if (ram) p->ram = value;
    if (rom) p->rom = value;
    return Reply(request[0], 0);
}

void ParameterStore::Keep(const std::vector<SimParameter>& parameters) {
    for (const SimParameter& p : parameters) {
        auto it = std::lower_bound(parameters_.begin(), parameters_.end(), p.upid,
                                   [](const SimParameter& q, uint16_t u) { return q.upid < u; });
        // A UPID already held keeps its entry, and inserting at the lower_bound position keeps the
        // order Find depends on.
        if (it == parameters_.end() || it->upid != p.upid) parameters_.insert(it, p);
    }
}

void ParameterStore::SetText(uint16_t upid, const std::string& text) {
    SimParameter* p = const_cast<SimParameter*>(Find(upid));
    if (!p || p->size != 0) return;
    p->ram = p->rom = text.substr(0, p->max_text);
}

void ParameterStore::Reset() {
    for (SimParameter& p : parameters_) p.ram = p.rom;
}

}  // namespace tarvik::sim
