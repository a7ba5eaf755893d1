// The loader's concrete plug-ins: "WriteMemory" and "WriteFlash" (TMemoryWriterPlugin over a
// block writer), "ReadMemory" (TMemoryReaderPlugin over a block reader) and "TalkCommand"
// (TTalkCommandPlugin: single Talk commands described by TTalkCommandRecord).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "loader/loader_plugin.h"
#include "talk/block_transfer.h"

namespace tarvik::talk {
class TBasicTalkService;
class TTalkActor;
}  // namespace tarvik::talk

namespace tarvik::loader {

class TMemoryWriterPlugin final : public TBlockLoaderPlugin {
public:
    TMemoryWriterPlugin(talk::TBasicTalkService& service, bool to_flash);
    const char* ClassName() const override { return "TMemoryWriterPlugin"; }
    bool IsReader() const override { return false; }
    bool ToFlash() const noexcept { return to_flash_; }
    const talk::TBlockWriter& Writer() const noexcept { return writer_; }

private:
    void BeginBlock(uint32_t address) override;
    void AddData(const uint8_t* data, uint32_t count) override;
    void Flush() override;

    talk::TBasicTalkService& service_;
    talk::TBlockWriter writer_;
    bool to_flash_;
};

class TMemoryReaderPlugin final : public TBlockLoaderPlugin {
public:
    explicit TMemoryReaderPlugin(talk::TBasicTalkService& service);
    const char* ClassName() const override { return "TMemoryReaderPlugin"; }
    bool IsReader() const override { return true; }
    void Abandon() override;
    uint32_t BlockAddress() const noexcept { return block_address_; }
    const talk::TBlockReader& Reader() const noexcept { return reader_; }

private:
    void BeginBlock(uint32_t address) override;
    // `data` is where the bytes read go (the client's buffer).
    void AddData(const uint8_t* data, uint32_t count) override;
    void Flush() override;
    void ReadDone();

    talk::TBasicTalkService& service_;
    talk::TBlockReader reader_;
    uint32_t block_address_ = 0;
    uint8_t* target_ = nullptr;
    uint32_t target_count_ = 0;
};

// The data a client hands the Talk command plug-in with SetData.
struct TTalkCommandRecord {
    // 0 stop program, 1 start program, 2 erase flash, 3 read a word, 4 write a word, 5 write a
    // flash word, 6 read a text, 7 write a text.
    uint8_t kind = 0;
    uint32_t address = 0;
    uint32_t value = 0;
    std::string text;
    uint8_t maxLength = 0;
    uint8_t status = 0;  // filled on completion
};

class TTalkCommandPlugin final : public TLoaderPlugin {
public:
    explicit TTalkCommandPlugin(talk::TBasicTalkService& service);
    ~TTalkCommandPlugin() override;
    const char* ClassName() const override { return "TTalkCommandPlugin"; }

    void Open(DoneEvent done) override;
    void Close(bool abort) override;
    // Only `data` is used: a TTalkCommandRecord, written back on completion.
    void PutData(uint32_t address, const void* data, bool last, uint32_t count) override;
    void Abandon() override { current_command_ = nullptr; }
    const TTalkCommandRecord* CurrentCommand() const noexcept { return current_command_; }

private:
    void Completed();

    talk::TBasicTalkService& service_;
    std::unique_ptr<talk::TTalkActor> actor_;
    TTalkCommandRecord* current_command_ = nullptr;
};

}  // namespace tarvik::loader
