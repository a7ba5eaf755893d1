// The simulated controller's state: its model (geometry, texts, passwords, status and identity,
// parameters, information list), a memory image of RAM and flash and the status word, answering
// one request telegram at a time.
#pragma once

#include <cstdint>
#include <string>

#include "model.h"
#include "parameter_store.h"
#include "wire_frames.h"

namespace tarvik::sim {

// Status bytes the model answers with besides 0 (success).
enum SimStatus : uint8_t {
    kStillWorking = 0x01,
    kUnknownCommand = 0x02,
    kBadLength = 0x04,
    kBadAddress = 0x05,
    kUnknownUpid = 0x06,
    kAccessRefused = 0x07,
    kOutsideLimits = 0x09,
};

// The memory map: RAM at 0, flash at the model's flash base, the information list at the start
// of flash.
constexpr uint32_t kRamBase = 0x00000000;
constexpr uint32_t kRamSize = 0x10000;
constexpr uint32_t kFlashSize = 0x10000;
constexpr uint32_t kInfoNodeSize = 136;  // nodes back to back from the flash base
constexpr uint32_t kFlashSector = 0x1000;
constexpr uint16_t kProgramRunning = 0x4000;  // status word bit set by start, cleared by stop and reset

class Controller {
public:
    explicit Controller(Model model = DefaultModel());

    // The response telegram to `request` (never empty for a non-empty request).
    Bytes Answer(const Bytes& request);
    // How long the controller works on `request` before its final answer; more than 0 means it
    // answers "still working" first (flash operations).
    int64_t WorkTimeUs(const Bytes& request) const;

    const Model& GetModel() const noexcept { return model_; }
    const ParameterStore& Parameters() const noexcept { return parameters_; }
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
    uint32_t AddressAt(const Bytes& request, size_t offset) const;

    Model model_;
    ParameterStore parameters_;
    Bytes ram_;
    Bytes flash_;
    uint16_t status_word_;
    bool logged_in_ = false;
    std::string login_text_;
};

}  // namespace tarvik::sim
