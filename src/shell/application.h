// TApplication: the application core — it builds the whole system at start-up, runs the login
// task, the housekeeping task, the deferred start-up actions and the start scripts on the main
// scheduler, and writes the view configuration back at close. The main header of the shell
// library (tarvik_shell).
//
// The library links the application's libraries below it (tarvik_app and what it brings:
// devices, links, script, debug log, runtime, platform) and never a GUI toolkit: the front end
// comes in through the UI seams of TFrontEnd and drives the main scheduler with its MainLoop.
// Invariant: everything here runs on the main thread; nothing it starts outlives it.
#pragma once

#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "app/configuration.h"
#include "app/language_manager.h"
#include "app/view_settings.h"
#include "modules/module_environment.h"
#include "platform/app_context.h"
#include "print/printer_host.h"
#include "shell/front_end.h"

namespace tarvik::debuglog {
class TDebugManager;
class THeadlessDebugWindow;
}  // namespace tarvik::debuglog
namespace tarvik::runtime {
class TMxRuntime;
class TMxScheduler;
class TMxTask;
class TMxSignal;
class MainLoop;
}  // namespace tarvik::runtime
namespace tarvik::links {
class TTalkServer;
class TCommPortManager;
}
namespace tarvik::talk {
class TTalkClient;
}
namespace tarvik::script {
class TStorageManager;
}
namespace tarvik::devices {
class TDeviceManager;
class TServiceClientPool;
class TDeviceConfiguration;
class TSubsystems;
}  // namespace tarvik::devices

namespace tarvik::shell {

class TDeferredActionQueue;
class TLoginTask;
class TStartScripts;

// Port name and device path pairs the program adds after the configuration's and the command
// line's (a controller the program itself provides).
using TPortPaths = std::vector<std::pair<std::string, std::string>>;

class TApplication {
public:
    // `out` receives the final operand stack of the -Script script with -NoForm and nothing
    // else; `err` the messages of a headless run.
    TApplication(TFrontEnd& front_end, std::ostream& out, std::ostream& err);
    ~TApplication();
    TApplication(const TApplication&) = delete;
    TApplication& operator=(const TApplication&) = delete;

    // The start-up, steps 1 to 15, for the program file `executable` (its folder is the program
    // directory; its name with ".sct" the automatic start script). A failure raises with the
    // message the user sees; the program then ends with kExitStartupFailed.
    void Startup(const std::vector<std::string>& args, const std::string& executable, const TPortPaths& extra_ports = {});

    // Connects the debug manager's hand-over to the front end's main loop, which then delivers
    // the lines other threads log; DetachMainLoop before the loop goes.
    void AttachMainLoop(runtime::MainLoop& loop);
    void DetachMainLoop();

    // The exit status so far (see exit_status.h).
    int ExitStatus() const;
    // Writes the view configuration back, shuts the online devices down (3 s at most) and then
    // closes the main window, which ends the main loop. Once only.
    void BeginClose();
    bool Closing() const noexcept { return closing_; }

    TFrontEnd& FrontEnd() noexcept { return front_end_; }
    std::ostream& Err() noexcept { return err_; }
    runtime::TMxScheduler& Scheduler() const noexcept { return *scheduler_; }
    const app::TCommandLine& CommandLine() const noexcept { return *command_line_; }
    app::TConfiguration& Configuration() noexcept { return configuration_; }
    const app::TLanguageManager& Languages() const noexcept { return languages_; }
    app::TViewSettings& ViewSettings() noexcept { return view_settings_; }
    devices::TDeviceManager& DeviceManager() const noexcept { return *device_manager_; }
    TLoginTask& LoginTask() const noexcept { return *login_task_; }
    TStartScripts& StartScripts() const noexcept { return *scripts_; }
    TDeferredActionQueue& DeferredActions() const noexcept { return *deferred_; }
    bool NoForm() const;
    // The number of start scripts the start-up launches: one for -Script, one unless -NoAuto.
    int ExpectedStartScripts() const;
    const std::string& ProgramDir() const noexcept { return program_dir_; }

private:
    void QueueStartActions();
    void OpenFirstProjectWindow();
    void RunAutomaticScript();
    void RunScriptOption();
    void Housekeeping(runtime::TMxTask& task);
    static void SignalLoginTask(void* user);
    void CloseStep(runtime::TMxTask& task);
    void WriteBack();

    TFrontEnd& front_end_;
    std::ostream& out_;
    std::ostream& err_;
    std::string program_dir_;
    std::string executable_;
    std::string start_dir_;
    bool closing_ = false;
    int devices_stopping_ = 0;
    bool windows_created_ = false;

    // In the order of creation; destroyed in reverse. What goes in the application context
    // has its entry beside it, taken out before the object goes.
    std::optional<platform::TContextEntry> ui_entry_;
    std::unique_ptr<debuglog::TDebugManager> debug_manager_;
    std::unique_ptr<script::TStorageManager> storage_;
    std::optional<platform::TContextEntry> storage_entry_;
    std::optional<app::TCommandLine> command_line_;
    std::unique_ptr<debuglog::THeadlessDebugWindow> debug_log_;
    std::unique_ptr<print::TPrinterHost> printer_host_;
    std::optional<platform::TContextEntry> printer_host_entry_;
    app::TConfiguration configuration_;
    std::unique_ptr<runtime::TMxRuntime> runtime_;
    std::unique_ptr<runtime::TMxScheduler> scheduler_;
    std::optional<platform::TContextEntry> scheduler_entry_;
    std::unique_ptr<devices::TServiceClientPool> client_pool_;
    std::unique_ptr<links::TTalkServer> talk_server_;
    std::unique_ptr<links::TCommPortManager> comm_ports_;
    std::optional<platform::TContextEntry> comm_ports_entry_;
    std::unique_ptr<talk::TTalkClient> talk_client_;
    std::unique_ptr<devices::TDeviceConfiguration> device_config_;
    std::unique_ptr<devices::TDeviceManager> device_manager_;
    std::optional<platform::TContextValue<modules::TModuleEnvironment>> module_environment_;
    // The subsystems' managers; they outlive the devices, whose services use them.
    std::unique_ptr<devices::TSubsystems> subsystems_;
    // The device script classes reach these two.
    std::optional<platform::TContextEntry> device_manager_entry_;
    std::optional<platform::TContextEntry> talk_server_entry_;
    app::TLanguageManager languages_;
    app::TViewSettings view_settings_;
    std::unique_ptr<TStartScripts> scripts_;
    std::unique_ptr<TLoginTask> login_task_;
    std::unique_ptr<runtime::TMxTask> housekeeping_;
    std::unique_ptr<TDeferredActionQueue> deferred_;
    std::unique_ptr<runtime::TMxSignal> close_signal_;
    std::unique_ptr<runtime::TMxTask> close_task_;
};

}  // namespace tarvik::shell
