// Test fixture for the application core: a temporary program directory laid out like the
// build's (the shipped archives, language table and view configuration), whose main
// configuration a test may edit before start-up; the headless front end recording every call;
// and a way to run the main loop until something happened.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "../devices/fake_service.h"
#include "devices/device_manager.h"
#include "ui/headless_shell_ui.h"
#include "platform/headless_ui.h"
#include "runtime/main_loop.h"
#include "runtime/scheduler.h"
#include "runtime/task.h"
#include "script/storage/archive_tool.h"
#include "shell/application.h"
#include "support/temp_dir.h"

namespace tarvik::shell::testing {

// Replaces the first occurrence of `from` in `text`; the test fails when there is none.
inline std::string Replace(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

inline std::string ReadText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ShellHarness {
public:
    // With `fake_talk` the devices' connection is the fake service kind, whose profile entry
    // Mode says how it starts; else the real Talk service talks to the port.
    explicit ShellHarness(bool fake_talk = true) : fake_talk_(fake_talk) {
        namespace fs = std::filesystem;
        const fs::path bin = TARVIK_BIN_DIR;
        fs::copy(bin / "Archives", program_.Path() / "Archives", fs::copy_options::recursive);
        fs::copy(bin / "LanguageDef", program_.Path() / "LanguageDef", fs::copy_options::recursive);
        fs::copy(bin / "MCData", program_.Path() / "MCData", fs::copy_options::recursive);
        fs::copy_file(bin / "ViewConfig.ini", program_.Path() / "ViewConfig.ini");
        // The module descriptions of the simulated firmware, which the module service looks for.
        if (fs::exists(bin / "Firmware")) fs::copy(bin / "Firmware", program_.Path() / "Firmware", fs::copy_options::recursive);
        main_ini_ = ReadText(fs::path(TARVIK_DATA_DIR) / "Archives/Config/TvkCmdr.ini");
        // The Talk service's profile names the fake service kind in place of the real one.
        if (fake_talk) main_ini_ = Replace(main_ini_, "/Name 'TalkService'\n      /Caption 'Talk'", "/Name 'FakeTalk' /Caption 'Talk'");
        // The module service reads the controller through the real Talk service: with the fake one
        // the online profile goes without it (the offline profile keeps it; it needs no Talk).
        if (fake_talk)
            main_ini_ = Replace(main_ini_, "          [D /Name 'ModuleService' /Profile 'ServiceProfiles\\ModuleService' ]\n", "");
        fs::create_directories(program_.Path() / "LOG");
    }

    // Packs Archives/Config.sla with the main configuration as the test left it in main_ini_.
    void PackConfig() {
        namespace fs = std::filesystem;
        fs::create_directories(source_.Path() / "Config");
        source_.Write("Config/TvkCmdr.ini", main_ini_);
        fs::copy_file(fs::path(TARVIK_DATA_DIR) / "Archives/Config/VendorInfo.stx", source_.Path() / "Config/VendorInfo.stx",
                      fs::copy_options::overwrite_existing);
        std::ostringstream out, err;
        ASSERT_EQ(script::RunArchiveTool({"pack", program_ / "Archives/Config.sla", source_ / "Config"}, out, err), 0)
            << err.str();
    }

    // Starts the application on the headless front end.
    void Start(const std::vector<std::string>& args) {
        PackConfig();
        app_.Startup(args, program_ / "tarvik");
        if (fake_talk_) app_.DeviceManager().RegisterDeviceService("FakeTalk", devices::ServiceClassOf<devices::testing::TFakeService>());
        loop_.emplace(app_.Scheduler());
        app_.AttachMainLoop(*loop_);
        windows_.SetClose([this] { closed_ = true; loop_->Quit(); });
    }

    // Runs the main loop until `done` holds (looked at every few milliseconds) or the program
    // closed; answers whether `done` held.
    bool RunUntil(const std::function<bool()>& done, int timeout_ms = 20000) {
        runtime::TMxTask watch(app_.Scheduler());
        int waited = 0;
        bool held = false;
        watch.OnExecute = [&](runtime::TMxTask& task) {
            if ((held = done()) || waited >= timeout_ms) {
                task.Terminate();
                loop_->Quit();
                return;
            }
            waited += 5;
            task.Sleep(5);
        };
        watch.Start();
        if (!closed_) loop_->Run();
        watch.Stop();
        return held || done();
    }
    // Runs until the program closes by itself.
    bool RunToClose(int timeout_ms = 20000) { return RunUntil([this] { return closed_; }, timeout_ms); }

    ~ShellHarness() {
        if (loop_) app_.DetachMainLoop();
    }

    bool fake_talk_;
    tarvik::testing::TempDir program_;
    tarvik::testing::TempDir source_;
    // A start script moves the program into its folder: back out before the folders go.
    tarvik::testing::CurrentDirGuard current_dir_;
    std::string main_ini_;
    std::ostringstream out_, err_;
    platform::THeadlessUI ui_;
    ui::THeadlessLoginDialog dialog_;
    ui::THeadlessLoginInfoWindow info_;
    ui::THeadlessLanguageSelection languages_;
    ui::THeadlessWindowHost windows_;
    TFrontEnd front_end_{ui_, dialog_, info_, languages_, windows_};
    TApplication app_{front_end_, out_, err_};
    std::optional<runtime::HeadlessMainLoop> loop_;
    bool closed_ = false;
};

class ShellTest : public ::testing::Test, public ShellHarness {};

}  // namespace tarvik::shell::testing
