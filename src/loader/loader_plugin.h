// The loader's plug-ins: what the loader service hands a client's data to. TLoaderPlugin is the
// contract (open, put data, close); TBlockLoaderPlugin cuts the data into blocks of at most
// BlockSize bytes at consecutive device addresses and moves each block with one transfer, which
// the concrete plug-ins (loader_plugins.h) run with a block writer or reader.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace tarvik::loader {

class TLoaderPlugin {
public:
    using DoneEvent = std::function<void(TLoaderPlugin&)>;

    virtual ~TLoaderPlugin() = default;
    TLoaderPlugin(const TLoaderPlugin&) = delete;
    TLoaderPlugin& operator=(const TLoaderPlugin&) = delete;

    virtual const char* ClassName() const = 0;
    // Slot 0: `done` is called whenever the plug-in has finished what it was given (the service
    // then looks at Busy and Error). Raises "%s.Open: plugin state error" when open or busy.
    virtual void Open(DoneEvent done) = 0;
    // Slot 1: with `abort` pending data are dropped, else they are sent first. Raises
    // "%s.Close: plugin state error" when busy.
    virtual void Close(bool abort) = 0;
    // Slot 2: raises "%s.PutData: plugin state error" when busy or not open. `data` stays valid
    // until the plug-in is no longer busy.
    virtual void PutData(uint32_t address, const void* data, bool last, uint32_t count) = 0;
    // The client that gave the data is gone: nothing may be read from or written to its data
    // any more; a running transfer ends the plug-in's work with an abort.
    virtual void Abandon() = 0;

    bool IsOpen() const noexcept { return open_; }
    bool Busy() const noexcept { return busy_; }
    bool Error() const noexcept { return error_; }
    const std::string& ErrorText() const noexcept { return error_text_; }

protected:
    TLoaderPlugin() = default;
    void RaiseStateError(const char* operation) const;
    void CallDone();

    DoneEvent on_done_;
    bool open_ = false;
    bool busy_ = false;
    bool error_ = false;
    std::string error_text_;
};

class TBlockLoaderPlugin : public TLoaderPlugin {
public:
    static constexpr uint32_t kBlockSize = 512;

    void Open(DoneEvent done) override;
    void Close(bool abort) override;
    void PutData(uint32_t address, const void* data, bool last, uint32_t count) override;
    void Abandon() override;

    // Slot 3.
    virtual bool IsReader() const = 0;

    uint32_t Address() const noexcept { return address_; }
    uint32_t Remaining() const noexcept { return remaining_; }
    uint32_t Filled() const noexcept { return filled_; }
    bool Drain() const noexcept { return drain_; }
    uint32_t BlockSize() const noexcept { return block_size_; }
    uint8_t WordSize() const noexcept { return word_size_; }
    uint8_t WordStep() const noexcept { return word_step_; }
    // The device address of the block being filled or sent.
    uint32_t BlockStart() const noexcept { return block_start_; }

protected:
    // The device's DataSize and AddrIncrement.
    TBlockLoaderPlugin(uint8_t word_size, uint8_t word_step) : word_size_(word_size ? word_size : 1), word_step_(word_step) {}

    // Slots 4 to 6: a new block at `address`; bytes for it; send it (the transfer's completion
    // comes back through BlockDone).
    virtual void BeginBlock(uint32_t address) = 0;
    virtual void AddData(const uint8_t* data, uint32_t count) = 0;
    virtual void Flush() = 0;
    // What the concrete plug-in's transfer reports when it completes.
    void BlockDone(bool failed, const std::string& reason = {});

private:
    void Fill();
    void FlushBlock();

    uint32_t address_ = 0;
    uint32_t remaining_ = 0;
    const uint8_t* source_ = nullptr;
    uint32_t filled_ = 0;
    uint32_t block_start_ = 0;
    bool drain_ = false;
    bool abandoned_ = false;
    uint32_t block_size_ = kBlockSize;
    uint8_t word_size_;
    uint8_t word_step_;
};

}  // namespace tarvik::loader
