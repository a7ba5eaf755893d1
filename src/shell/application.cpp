// The start-up in its numbered steps, the housekeeping task, the deferred start-up actions and
// the close.
#include "shell/application.h"

#include <filesystem>
#include <ostream>

#include "app/debug_log_option.h"
#include "app/device_configuration.h"
#include "app/port_options.h"
#include "app/program_dirs.h"
#include "debuglog/debug_manager.h"
#include "debuglog/headless_debug_window.h"
#include "devices/device_manager.h"
#include "devices/service_pool.h"
#include "devices/subsystem.h"
#include "links/port_names.h"
#include "modules/module_environment.h"
#include "links/server/talk_server.h"
#include "platform/app_context.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "runtime/main_loop.h"
#include "runtime/runtime.h"
#include "runtime/scheduler.h"
#include "runtime/task_control.h"
#include "script/objects/refobj.h"
#include "script/storage/storage_manager.h"
#include "scriptclasses/script_classes.h"
#include "shell/deferred_actions.h"
#include "shell/exit_status.h"
#include "shell/login_task.h"
#include "shell/start_scripts.h"
#include "scripttasks/task_factory.h"
#include "links/comm_driver.h"
#include "scripttasks/task_manager.h"
#include "shell/response_time_option.h"
#include "shell/subsystems.h"
#include "shell/talk_baud_rate.h"
#include "talk/talk_client.h"
#include "talk/talk_process.h"
#include "units/unit_manager.h"

namespace tarvik::shell {
namespace {

constexpr int kHousekeepingPriority = 3;
constexpr uint32_t kHousekeepingPeriodMs = 1000;
constexpr int32_t kDeviceShutdownMs = 3000;

std::string DirectoryOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

}  // namespace

TApplication::TApplication(TFrontEnd& front_end, std::ostream& out, std::ostream& err)
    : front_end_(front_end), out_(out), err_(err) {}

TApplication::~TApplication() {
    // Tasks first, while what they use still exists; then the devices; the scheduler and the
    // runtime's threads last.
    close_task_.reset();
    deferred_.reset();
    housekeeping_.reset();
    if (login_task_) scripttasks::ScriptTaskManager().RemoveListener(SignalLoginTask, this);
    login_task_.reset();
    scripts_.reset();
    comm_ports_entry_.reset();
    comm_ports_.reset();
    // The devices before the subsystems' managers, which their services use; then the Talk
    // client, the client before the server.
    talk_server_entry_.reset();
    device_manager_entry_.reset();
    device_manager_.reset();
    subsystems_.reset();
    module_environment_.reset();
    talk_client_.reset();
    talk_server_.reset();
    client_pool_.reset();
    // Script tasks that free themselves once ended wait in the pool for its next drain; they still
    // refer to the scheduler, so they go before it.
    script::TRefObjManager::Instance().ReleasePool();
    scheduler_entry_.reset();
    scheduler_.reset();
    if (debug_manager_) {
        debug_manager_->SetPoster(nullptr);
        debug_manager_->DeliverPending();
    }
    runtime_.reset();
    debug_log_.reset();
    ui_entry_.reset();
    storage_entry_.reset();
    if (storage_) script::TRefObjManager::Instance().ReleasePool();
}

void TApplication::AttachMainLoop(runtime::MainLoop& loop) {
    debug_manager_->SetPoster([&loop](std::function<void()> action) { loop.Post(std::move(action)); });
    // Lines queued before the loop existed.
    loop.Post([manager = debug_manager_.get()] { manager->DeliverPending(); });
}

void TApplication::DetachMainLoop() {
    if (!debug_manager_) return;
    debug_manager_->SetPoster(nullptr);
    debug_manager_->DeliverPending();
}

void TApplication::SignalLoginTask(void* user) { static_cast<TApplication*>(user)->login_task_->Signal(); }

bool TApplication::NoForm() const { return command_line_ && command_line_->HasOption("NoForm"); }

int TApplication::ExpectedStartScripts() const {
    return (command_line_->HasOption("Script") ? 1 : 0) + (command_line_->HasOption("NoAuto") ? 0 : 1);
}

void TApplication::Startup(const std::vector<std::string>& args, const std::string& executable,
                           const TPortPaths& extra_ports) {
    executable_ = executable;
    program_dir_ = DirectoryOf(executable);
    ui_entry_.emplace(platform::Provide<platform::TUserInterface>(front_end_.ui));

    // 1. The debug manager; channel 2 is the main window's.
    debug_manager_ = std::make_unique<debuglog::TDebugManager>();
    debug_manager_->Open(2);

    // 2, 3. The storage manager with its search directories and plug-ins (file, archive,
    // clipboard, in this order).
    storage_ = std::make_unique<script::TStorageManager>(program_dir_);
    scripttasks::AnnounceScriptTasks(*storage_);
    storage_->AddStandardPlugins();
    storage_entry_.emplace(platform::Provide<script::TStorageManager>(*storage_));
    app::RegisterSearchDirectories(*storage_, program_dir_);
    // 4. The script classes and "loadclass".
    scriptclasses::AnnounceScriptClasses();

    // 6. The command line; duplicates are shown as they are found. The debug log option opens
    // first, so that everything after it can be followed there.
    command_line_ = app::ParseCommandLine(args, true);
    debug_log_ = app::OpenDebugLogWindow(*debug_manager_, *command_line_);
    // The printer set-up of a run without windows: -PrintTo:FILE prints to PDF files.
    printer_host_ = std::make_unique<print::THeadlessPrinterHost>(command_line_->GetOption("PrintTo"));
    printer_host_entry_.emplace(platform::Provide<print::TPrinterHost>(*printer_host_));
    start_dir_ = platform::GetCurrentDir();
    // The serial port manager of the scripts' "Comm" objects.
    comm_ports_ = std::make_unique<links::TCommPortManager>();
    comm_ports_entry_.emplace(platform::Provide<links::TCommPortManager>(*comm_ports_));

    // 7. The configuration registries A to E, and the port paths they and the command line give.
    configuration_.Load(*command_line_,
                        app::PrepareViewConfigPath(program_dir_, app::UserConfigDir(), app::IsWritableDirectory(program_dir_)),
                        platform::JoinPath(program_dir_, app::kViewConfigName));
    app::ApplyPortOptions(&configuration_.Main(), *command_line_, links::ProcessPortNames());
    for (const auto& [port, path] : extra_ports) links::ProcessPortNames().SetPath(port, path);

    // 8. The main scheduler and the message system. Lines other threads log arrive through the
    // main loop once the front end attaches it.
    runtime_ = std::make_unique<runtime::TMxRuntime>();
    scheduler_ = std::make_unique<runtime::TMxScheduler>();
    scheduler_entry_.emplace(platform::Provide<runtime::TMxScheduler>(*scheduler_));

    // 9. The client pool and the deferred-action queue.
    client_pool_ = std::make_unique<devices::TServiceClientPool>();
    deferred_ = std::make_unique<TDeferredActionQueue>();

    // 10. Registration. 10a, 10b: the Talk server with the serial ports at the Talk baud rate.
    const TTalkBaudChoice baud = ChooseTalkBaudRate(command_line_->GetOption("TP2BAUD"),
                                                    command_line_->HasOption("TP2BAUD"), configuration_.Main().Root());
    std::vector<std::string> link_errors = baud.errors;
    std::optional<TResponseTimeChoice> response;
    if (command_line_->HasOption("ResponseTime")) {
        response = ChooseResponseTime(command_line_->GetOption("ResponseTime"));
        if (!response->error.empty()) link_errors.push_back(response->error);
    }
    for (const std::string& error : link_errors) {
        debuglog::LogError(error);
        front_end_.ui.MessageBox(platform::TMsgDlgKind::Error, error, {platform::TMsgDlgButton::OK});
    }
    talk_server_ = std::make_unique<links::TTalkServer>();
    talk_server_->AddSerialPorts(baud.baud);
    if (response && response->error.empty()) talk_server_->SetResponseTime(response->ms);
    // 10c: the Talk client and its patterns; the services find the server through its address.
    talk_client_ = std::make_unique<talk::TTalkClient>();
    const auto address = links::CurrentTalkServerAddress();
    if (!address) throw Exception("TApplication.Startup: the Talk server published no address");
    talk::SetTalkServerAddress({address->request_node, address->command_node, address->domain});
    talk::SetHomePage(configuration_.VendorString("CompanyInfos", "HomePage"));
    // 10d: the device manager over the Devices section, and the module service's environment.
    device_config_ = std::make_unique<app::TRegistryDeviceConfiguration>(configuration_.Main());
    device_manager_ = std::make_unique<devices::TDeviceManager>(*device_config_);
    module_environment_.emplace(modules::TModuleEnvironment{
        configuration_.ProgramName(), program_dir_,
        app::LogDirectory(program_dir_, app::UserStateDir(), app::IsWritableDirectory(program_dir_)), &languages_,
        [this] { return view_settings_.language; }});
    // 10e to 10p: the subsystems in the list's order, each with its service kinds and manager.
    subsystems_ = std::make_unique<devices::TSubsystems>(*device_manager_);
    subsystems_->StartAll(Subsystems());
    // The device classes of the scripts reach the devices and ports from here on.
    device_manager_entry_.emplace(platform::Provide<devices::TDeviceManager>(*device_manager_));
    talk_server_entry_.emplace(platform::Provide<links::TTalkServer>(*talk_server_));
    // 10n: the language table; its failures are shown and start-up goes on.
    languages_.Load(program_dir_ + "LanguageDef/LanguageDef.csv", configuration_.ProgramName());

    // 11. The view settings as read; the unit manager takes the unit system.
    view_settings_ = configuration_.StartViewSettings();
    platform::AppContext().Get<units::TUnitManager>().SetUnitSystem(units::UnitSystemOf(view_settings_.unit_system));

    // 12. The start scripts and the login task; a start script or any script task starting or
    // ending wakes it.
    scripts_ = std::make_unique<TStartScripts>();
    login_task_ = std::make_unique<TLoginTask>(*this);
    scripts_->OnChange = [this] { login_task_->Signal(); };
    scripttasks::ScriptTaskManager().AddListener(SignalLoginTask, this);
    deferred_->OnActionDone = [this] { login_task_->Signal(); };
    front_end_.windows.OnWindowsChanged = [this] { login_task_->Signal(); };
    login_task_->Start();

    // 13. Housekeeping.
    housekeeping_ = std::make_unique<runtime::TMxTask>(*scheduler_);
    housekeeping_->SetPriority(kHousekeepingPriority);
    housekeeping_->OnExecute = [this](runtime::TMxTask& task) { Housekeeping(task); };
    housekeeping_->Start();

    // 14, 15.
    QueueStartActions();
    login_task_->SetPresetFile(command_line_->GetOption("TKC"));
}

void TApplication::QueueStartActions() {
    // Headless, the preset file is opened where the first window would open it.
    if (!NoForm()) deferred_->Queue([this] { OpenFirstProjectWindow(); });
    else deferred_->Queue([this] { if (!login_task_->PresetFile().empty()) login_task_->RequestPresetLogin(); });
    if (!command_line_->HasOption("NoAuto")) deferred_->Queue([this] { RunAutomaticScript(); });
    if (command_line_->HasOption("Script")) deferred_->Queue([this] { RunScriptOption(); });
}

void TApplication::OpenFirstProjectWindow() {
    if (!login_task_->PresetFile().empty()) login_task_->RequestPresetLogin();
    const auto* offered = script::TryCast<script::TSLArray>(configuration_.Main().GetDirKey("ViewInfo")->Find("InfoSystemLanguages"));
    std::vector<std::string> languages;
    bool known = false;
    for (int32_t i = 0; offered && i < offered->GetCount(); ++i) {
        if (const auto* text = script::TryCast<script::TSLString>(offered->GetObjAtIndex(i))) {
            languages.push_back(text->Text());
            known = known || text->Text() == view_settings_.info_sys_language;
        }
    }
    if (!known && !languages.empty())
        view_settings_.info_sys_language =
            front_end_.language_selection.SelectLanguage(languages, view_settings_.info_sys_language);
    windows_created_ = true;
    front_end_.windows.CreateProjectWindow(configuration_.MainCaption());
}

void TApplication::RunAutomaticScript() {
    // The program file's name with ".sct"; counted whether it exists or not.
    const std::string path = executable_ + ".sct";
    if (platform::FileExists(path)) scripts_->Run(path, false, nullptr);
    else scripts_->Count();
}

void TApplication::RunScriptOption() {
    namespace fs = std::filesystem;
    std::string path = command_line_->GetOption("Script");
    std::error_code ec;
    const fs::path full = fs::absolute(platform::NativePath(path), ec);
    if (!ec) path = full.string();
    const bool exists = platform::FileExists(path);
    if (!exists && !NoForm()) {
        debuglog::LogWarning(Format("Start script %s not found", path));
        scripts_->Count();
        return;
    }
    // The script runs in its own folder, so that it finds its files by relative names.
    if (exists) platform::SetCurrentDir(full.parent_path().string());
    scripts_->Run(path, command_line_->HasOption("Debug"), NoForm() ? &out_ : nullptr);
}

void TApplication::Housekeeping(runtime::TMxTask& task) {
    script::TRefObjManager::Instance().ReleasePool();
    scripts_->Collect();
    task.Sleep(kHousekeepingPeriodMs);
}

int TApplication::ExitStatus() const {
    if (login_task_ && login_task_->AutoLoginFailed()) return kExitStartupFailed;
    if (!scripts_) return kExitOk;
    switch (scripts_->Outcome()) {
        case TStartScripts::TOutcome::Ok: return kExitOk;
        case TStartScripts::TOutcome::RuntimeError: return kExitScriptError;
        case TStartScripts::TOutcome::Unreadable: return kExitScriptUnreadable;
    }
    return kExitOk;
}

void TApplication::WriteBack() {
    const ui::TLoginDialogModel& dialog = login_task_->Dialog();
    app::TLoginSettings login;
    login.dev_mac_id = dialog.mac_id;
    login.port_name = dialog.SelectedPortName();
    login.show_object_inspector = dialog.show_object_inspector;
    // The unit system the user chose last is saved with the other view settings.
    if (const auto* units = platform::AppContext().Find<units::TUnitManager>())
        view_settings_.unit_system = static_cast<int>(units->UnitSystem());
    try {
        configuration_.WriteBack(view_settings_, login, std::nullopt);
    } catch (const std::exception& e) {
        // A failed write-back is shown and logged; the program still closes.
        debuglog::LogError(e.what());
        front_end_.ui.MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
    }
}

void TApplication::BeginClose() {
    if (closing_) return;
    closing_ = true;
    WriteBack();
    // Online devices are shut down before the threads stop, but the close waits 3 s at most.
    close_signal_ = std::make_unique<runtime::TMxSignal>();
    for (int i = 0; i < device_manager_->DeviceCount(); ++i) {
        devices::TDevice& device = device_manager_->GetDeviceAtIndex(i);
        if (device.Type() != devices::TDeviceType::Online || device.State() != devices::TDeviceState::Started) continue;
        try {
            device.ShutDownServices([this](devices::TDevice&) {
                if (--devices_stopping_ == 0) close_signal_->SetState(true);
            });
            ++devices_stopping_;
        } catch (const std::exception& e) {
            debuglog::LogError(e.what());
        }
    }
    if (devices_stopping_ == 0) close_signal_->SetState(true);
    close_task_ = std::make_unique<runtime::TMxTask>(*scheduler_);
    close_task_->OnExecute = [this, waited = false](runtime::TMxTask& task) mutable {
        if (!waited && !close_signal_->State()) {
            waited = true;
            close_signal_->Wait(task, kDeviceShutdownMs);
            return;
        }
        if (!close_signal_->State()) debuglog::LogWarning("Devices still stopping at close");
        task.Terminate();
        front_end_.windows.CloseMainWindow();
    };
    close_task_->Start();
}

}  // namespace tarvik::shell
