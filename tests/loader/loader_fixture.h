// Test fixture for the loader: the Talk fixture (tarvik-sim on COM1 through the Talk server) with
// the loader service registered, headless loader dialogs that keep what they showed, a client
// scripted by the test, and hex files written to the test's folder.
#pragma once

#include <deque>
#include <fstream>

#include "loader/hex_file_client.h"
#include "loader/hex_writer.h"
#include "loader/loader_service.h"
#include "platform/exception.h"
#include "ui/headless_loader_dialog.h"
#include "talk/block_transfer.h"
#include "talk/talk_fixture.h"

namespace tarvik::loader::testing {

// Answers each callback with the next step; with none left, Finish. Started again, it runs again
// as the same client.
class TScriptedClient final : public TLoaderClient {
public:
    using StepFn = std::function<void(TScriptedClient&)>;
    void Start(TLoaderService& service, std::deque<StepFn> steps) {
        steps_ = std::move(steps);
        ended = false;
        if (!Service()) Connect(service);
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
        ui::SetLoaderDialogFactory([this] {
            auto dialog = std::make_unique<ui::THeadlessLoaderDialog>();
            dialogs_.push_back(dialog.get());
            return dialog;
        });
    }
    ~LoaderTest() override {
        manager_.reset();
        ui::SetLoaderDialogFactory(nullptr);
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
    ui::THeadlessLoaderDialog& Dialog() {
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
    devices::TDevice* device_ = nullptr;
    std::vector<ui::THeadlessLoaderDialog*> dialogs_;
    THexFileLoads loads_;
};

}  // namespace tarvik::loader::testing
