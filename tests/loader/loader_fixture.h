// Test fixture for the loader: the Talk fixture (tarvik-sim on COM1 through the Talk server) with
// the loader service registered, headless loader dialogs that keep what they showed, a client
// scripted by the test, and hex files written to the test's folder.
#pragma once

#include <cstdio>
#include <deque>
#include <fstream>

#include "loader/hex_file_client.h"
#include "loader/loader_service.h"
#include "platform/exception.h"
#include "platform/headless_loader_dialog.h"
#include "talk/block_transfer.h"
#include "talk_fixture.h"

namespace tarvik::loader::testing {

// Answers each callback with the next step; with none left, Finish.
class TScriptedClient final : public TLoaderClient {
public:
    using StepFn = std::function<void(TScriptedClient&)>;
    void Start(TLoaderService& service, std::deque<StepFn> steps) {
        steps_ = std::move(steps);
        Connect(service);
        OnRunEnded = [this](TLoaderClient&) { ended = true; };
        Execute([this](TLoaderClient&) {
            ++calls;
            if (steps_.empty()) return Finish();
            StepFn step = std::move(steps_.front());
            steps_.pop_front();
            step(*this);
        });
    }
    bool ended = false;
    int calls = 0;

private:
    std::deque<StepFn> steps_;
};

class LoaderTest : public talk::testing::TalkTest {
protected:
    LoaderTest() {
        RegisterLoaderServices(*manager_);
        platform::SetLoaderDialogFactory([this] {
            auto dialog = std::make_unique<platform::THeadlessLoaderDialog>();
            dialogs_.push_back(dialog.get());
            return dialog;
        });
    }
    ~LoaderTest() override {
        manager_.reset();
        platform::SetLoaderDialogFactory(nullptr);
    }

    // A device logged in to a simulator started with `args` and `model`; its loader service.
    TLoaderService& Login(std::vector<std::string> args = {}, const std::string& model = {}) {
        StartSim(std::move(args), model);
        devices::TDevice& d = Online("D", {});
        StartDevice(d);
        EXPECT_TRUE(Talk(d).Online()) << Talk(d).ErrorText();
        device_ = &d;
        return Loader();
    }
    TLoaderService& Loader() { return dynamic_cast<TLoaderService&>(device_->GetService("LoaderService")); }
    talk::TBasicTalkService& TalkService() { return Talk(*device_); }
    platform::THeadlessLoaderDialog& Dialog() {
        EXPECT_EQ(dialogs_.size(), 1u);
        return *dialogs_.at(0);
    }
    std::vector<std::string> Log() { return dialogs_.empty() ? std::vector<std::string>{} : Dialog().Log(); }

    void RunClient(TScriptedClient& client, std::deque<TScriptedClient::StepFn> steps) {
        client.Start(Loader(), std::move(steps));
        RunUntil([&] { return client.ended; });
    }
    void RunFile(const std::string& text) {
        std::ofstream(dir_ / "f.h86", std::ios::binary) << text;
        THexFileClient& client = loads_.Start(Loader(), (dir_ / "f.h86").string());
        RunUntil([&] { return client.Ended(); });
    }

    std::string ReadMemory(uint32_t address, uint32_t size) {
        talk::TBlockReader reader;
        reader.Put(TalkService(), address, size);
        bool done = false;
        reader.OnDone = [&](talk::TBlockReader&) { done = true; };
        reader.Execute();
        RunUntil([&] { return done; });
        EXPECT_EQ(reader.ErrorStatus(), 0);
        return reader.ReadString(size);
    }
    void WriteMemory(uint32_t address, const std::string& bytes, bool flash = false) {
        talk::TBlockWriter writer;
        writer.Put(TalkService(), address, flash);
        writer.PutString(bytes);
        bool done = false;
        writer.OnDone = [&](talk::TBlockWriter&) { done = true; };
        writer.Execute();
        RunUntil([&] { return done; });
        EXPECT_EQ(writer.ErrorStatus(), 0);
    }

    // Bytes of a test pattern.
    static std::string Pattern(size_t size, int seed = 1) {
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 31 + seed * 17 + i / 256) & 0xFF);
        return bytes;
    }
    // One hex record with its checksum, ended by CR LF.
    static std::string Record(uint8_t type, uint16_t offset, const std::string& data) {
        std::string bytes;
        bytes.push_back(static_cast<char>(data.size()));
        bytes.push_back(static_cast<char>(offset >> 8));
        bytes.push_back(static_cast<char>(offset & 0xFF));
        bytes.push_back(static_cast<char>(type));
        bytes += data;
        uint8_t sum = 0;
        for (char c : bytes) sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(c));
        bytes.push_back(static_cast<char>(-sum));
        std::string line = ":";
        char hex[3];
        for (char c : bytes) {
            std::snprintf(hex, sizeof hex, "%02X", static_cast<uint8_t>(c));
            line += hex;
        }
        return line + "\r\n";
    }
    // `bytes` at the device address `address` (for 2-byte words: 8 addresses per 16 bytes).
    static std::string HexImage(uint32_t address, const std::string& bytes, uint32_t bytes_per_address = 2) {
        std::string text;
        uint32_t base = ~0u;
        for (size_t at = 0; at < bytes.size(); at += 16) {
            const uint32_t a = address + static_cast<uint32_t>(at) / bytes_per_address;
            if ((a >> 16) != base) {
                base = a >> 16;
                text += Record(4, 0, std::string{static_cast<char>(base >> 8), static_cast<char>(base & 0xFF)});
            }
            text += Record(0, static_cast<uint16_t>(a & 0xFFFF), bytes.substr(at, 16));
        }
        return text;
    }
    static std::string EndRecord() { return ":00000001FF\r\n"; }

    devices::TDevice* device_ = nullptr;
    std::vector<platform::THeadlessLoaderDialog*> dialogs_;
    THexFileLoads loads_;
};

}  // namespace tarvik::loader::testing
