// The simulated controller's answers to login, status and memory telegrams.
#include "controller.h"

#include <algorithm>

namespace tarvik::sim {

namespace {

Bytes Reply(uint8_t command, uint8_t status) { return Bytes{command, status}; }

void PutLE(Bytes& out, uint32_t value, size_t size) {
    for (size_t i = 0; i < size; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace

Controller::Controller(Geometry geometry)
    : geometry_(std::move(geometry)), ram_(geometry_.ram_size, 0), flash_(geometry_.flash_size, 0xFF) {}

uint32_t Controller::AddressAt(const Bytes& request, size_t offset) const {
    uint32_t address = 0;
    for (size_t i = 0; i < geometry_.addr_size && i < 4; ++i)
        address |= static_cast<uint32_t>(request[offset + i]) << (8 * i);
    return address;
}

uint8_t* Controller::Locate(uint32_t address, size_t count, bool for_write, bool flash) {
    auto inside = [&](uint32_t base, uint32_t size) {
        return address >= base && address - base <= size && count <= size - (address - base);
    };
    if ((!for_write || !flash) && inside(geometry_.ram_base, geometry_.ram_size))
        return ram_.data() + (address - geometry_.ram_base);
    if ((!for_write || flash) && inside(geometry_.flash_base, geometry_.flash_size))
        return flash_.data() + (address - geometry_.flash_base);
    return nullptr;
}

bool Controller::Peek(uint32_t address, uint8_t& value) const {
    const uint8_t* at = const_cast<Controller*>(this)->Locate(address, 1, false, false);
    if (!at) return false;
    value = *at;
    return true;
}

bool Controller::Poke(uint32_t address, uint8_t value) {
    uint8_t* at = Locate(address, 1, true, false);
    if (!at) at = Locate(address, 1, true, true);
    if (!at) return false;
    *at = value;
    return true;
}

Bytes Controller::Answer(const Bytes& request) {
    if (request.empty()) return {};
    switch (request[0]) {
        case 0x00: return Reply(0x00, 0);  // wake-up telegram of the login sequence
        case 0x01: return Login(request);
        case 0x02:
            logged_in_ = false;
            return Reply(0x02, 0);
        case 0x03: return Status(request);
        case 0x10: return ReadWord(request);
        case 0x11: return WriteWord(request, false);
        case 0x12: return WriteWord(request, true);
        case 0x30: return ReadBlock(request);
        case 0x31: return WriteBlock(request, false);
        case 0x32: return WriteBlock(request, true);
        default: return Reply(request[0], kUnknownCommand);
    }
}

Bytes Controller::Login(const Bytes& request) {
    if (request.size() > 17) return Reply(request[0], kBadLength);
    login_text_.assign(request.begin() + 1, request.end());
    logged_in_ = true;
    const Geometry& g = geometry_;
    Bytes out{request[0], 0, g.info, g.addr_size, g.data_size, g.addr_increment, g.max_telegram};
    PutLE(out, 0, 2);
    PutLE(out, g.device_type, 2);
    PutLE(out, 0, 2);
    PutLE(out, 0, 2);
    PutLE(out, g.flash_base, g.addr_size);
    std::string name = g.name.substr(0, 16);
    out.insert(out.end(), name.begin(), name.end());
    out.resize(out.size() + (16 - name.size()), 0);
    return out;
}

Bytes Controller::Status(const Bytes& request) {
    if (request.size() != 2) return Reply(request[0], kBadLength);
    Bytes out = Reply(request[0], 0);
    PutLE(out, status_word_, geometry_.data_size);
    PutLE(out, 0, 2);
    PutLE(out, 0, 2);
    PutLE(out, request[1], 2);
    return out;
}

Bytes Controller::ReadWord(const Bytes& request) {
    if (request.size() != 1u + geometry_.addr_size) return Reply(request[0], kBadLength);
    const uint8_t* at = Locate(AddressAt(request, 1), geometry_.data_size, false, false);
    if (!at) return Reply(request[0], kBadAddress);
    Bytes out = Reply(request[0], 0);
    out.insert(out.end(), at, at + geometry_.data_size);
    return out;
}

Bytes Controller::WriteWord(const Bytes& request, bool flash) {
    if (request.size() != 1u + geometry_.addr_size + geometry_.data_size)
        return Reply(request[0], kBadLength);
    uint8_t* at = Locate(AddressAt(request, 1), geometry_.data_size, true, flash);
    if (!at) return Reply(request[0], kBadAddress);
    std::copy(request.begin() + 1 + geometry_.addr_size, request.end(), at);
    return Reply(request[0], 0);
}

Bytes Controller::ReadBlock(const Bytes& request) {
    if (request.size() != 2u + geometry_.addr_size) return Reply(request[0], kBadLength);
    size_t count = request.back();
    if (count == 0 || count > geometry_.max_telegram - 2u) return Reply(request[0], kBadLength);
    const uint8_t* at = Locate(AddressAt(request, 1), count, false, false);
    if (!at) return Reply(request[0], kBadAddress);
    Bytes out = Reply(request[0], 0);
    out.insert(out.end(), at, at + count);
    return out;
}

Bytes Controller::WriteBlock(const Bytes& request, bool flash) {
    if (request.size() < 2u + geometry_.addr_size) return Reply(request[0], kBadLength);
    size_t count = request.size() - 1 - geometry_.addr_size;
    uint8_t* at = Locate(AddressAt(request, 1), count, true, flash);
    if (!at) return Reply(request[0], kBadAddress);
    std::copy(request.begin() + 1 + geometry_.addr_size, request.end(), at);
    return Reply(request[0], 0);
}

}  // namespace tarvik::sim
