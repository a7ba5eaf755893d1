// The simulated controller's model: login geometry, status word and a memory image of RAM and
// flash, answering one request telegram at a time.
#pragma once

#include <cstdint>
#include <string>

#include "wire_frames.h"

namespace tarvik::sim {

// Status bytes the model answers with besides 0 (success).
enum SimStatus : uint8_t {
    kUnknownCommand = 0x02,
    kBadLength = 0x04,
    kBadAddress = 0x05,
};

struct Geometry {
    uint8_t info = 0;
    uint8_t addr_size = 4;
    uint8_t data_size = 2;
    uint8_t addr_increment = 1;  // addresses count bytes
    uint8_t max_telegram = 255;
    uint16_t device_type = 0x0107;
    uint32_t ram_base = 0x00000000;
    uint32_t ram_size = 0x10000;
    uint32_t flash_base = 0x00100000;
    uint32_t flash_size = 0x10000;
    std::string name = "TARVIK-SIM";
};

class Controller {
public:
    explicit Controller(Geometry geometry = {});

    // The response telegram to `request` (never empty for a non-empty request).
    Bytes Answer(const Bytes& request);

    const Geometry& GetGeometry() const noexcept { return geometry_; }
    uint16_t StatusWord() const noexcept { return status_word_; }
    void SetStatusWord(uint16_t value) noexcept { status_word_ = value; }
    bool LoggedIn() const noexcept { return logged_in_; }
    const std::string& LoginText() const noexcept { return login_text_; }
    // Direct memory access by address; false outside RAM and flash.
    bool Peek(uint32_t address, uint8_t& value) const;
    bool Poke(uint32_t address, uint8_t value);

private:
    // Where `count` bytes from `address` live, or nullptr; `flash` selects the region allowed
    // for writing (reads may use either).
    uint8_t* Locate(uint32_t address, size_t count, bool for_write, bool flash);
    Bytes Login(const Bytes& request);
    Bytes Status(const Bytes& request);
    Bytes ReadWord(const Bytes& request);
    Bytes WriteWord(const Bytes& request, bool flash);
    Bytes ReadBlock(const Bytes& request);
    Bytes WriteBlock(const Bytes& request, bool flash);
    uint32_t AddressAt(const Bytes& request, size_t offset) const;

    Geometry geometry_;
    Bytes ram_;
    Bytes flash_;
    uint16_t status_word_ = 0x0001;
    bool logged_in_ = false;
    std::string login_text_;
};

}  // namespace tarvik::sim
