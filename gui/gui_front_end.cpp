// The Qt front end.
#include "gui/gui_front_end.h"

#include <QApplication>
#include <QFileDialog>
#include <optional>
#include <ostream>

#include "curves/curve_manager.h"
#include "devices/device_manager.h"
#include "gui/curve_editor_window.h"
#include "gui/configuration_windows.h"
#include "gui/debug_window.h"
#include "gui/debugger_window.h"
#include "gui/loader_dialog.h"
#include "gui/log_view.h"
#include "gui/parameter_view.h"
#include "gui/osci_window.h"
#include "gui/osci_window_list.h"
#include "logs/log_services.h"
#include "params/dir_parameters.h"
#include "params/parameter_manager.h"
#include "platform/app_context.h"
#include "scope/osci_service.h"
#include "gui/log_memo_window.h"
#include "gui/login_dialog.h"
#include "gui/login_info_window.h"
#include "gui/project_window.h"
#include "gui/qt_main_loop.h"
#include "gui/qt_ui.h"
#include "gui/script_tasks_window.h"
#include "platform/diagnostics.h"
#include "scripttasks/debugger_view.h"
#include "shell/start_scripts.h"
#include "ui/loader_dialog.h"
#include "ui/log_memo_window.h"
#include "shell/exit_status.h"
#include "shell/login_task.h"
#include "units/unit_manager.h"
#include "units/unit_service.h"

namespace tarvik::gui {

// Holds the Qt implementations of the UI seams and the tool windows. The QtFrontEnd destructor
// tears them down in an explicit order.
struct QtFrontEnd::Parts {
    // The callbacks capture the owner by reference and reach App() only when they run; app_ is
    // created later in the QtFrontEnd constructor, so none of them may run before it completes.
    explicit Parts(QtFrontEnd& owner)
        : windows([&owner]() -> devices::TDeviceManager& { return owner.App().DeviceManager(); },
                  [&owner] { owner.App().LoginTask().RequestLogin("TarvikOnline"); },
                  [&owner](const std::string& device) { return owner.App().LoginTask().RequestLogout(device); },
                  [] { QApplication::exit(0); }) {}
    QtUserInterface ui;
    QtLoginDialog dialog;
    QtLoginInfoWindow info;
    QtLanguageSelection languages;
    QtConfigurationUI configuration;
    // Optional so that the destructor can drop the configuration entry at a chosen point, after
    // the application is gone.
    std::optional<platform::TContextEntry> configuration_entry;
    QtWindowHost windows;
    // Built in the constructor body from references to the members above; shell::TApplication is
    // built on it.
    std::optional<shell::TFrontEnd> front_end;
    // Set only in Start after a successful start-up. The destructor uses its presence to decide
    // whether to detach the main loop.
    std::optional<QtMainLoop> loop;
    std::unique_ptr<QtDebugWindow> debug_window;
    std::unique_ptr<QtScriptTasksWindow> script_tasks_window;
    HexFileTool hex_file_tool;
    std::vector<std::unique_ptr<QtCurveEditorWindow>> curve_editors;
};

// parts_ is declared before app_, so the UI objects exist before the application is built on them
// and outlive it.
QtFrontEnd::QtFrontEnd(std::ostream& out, std::ostream& err) : parts_(std::make_unique<Parts>(*this)), err_(err) {
    QApplication::setQuitOnLastWindowClosed(false);  // the core decides when the program ends
    dialog_ = &parts_->dialog;
    info_ = &parts_->info;
    windows_ = &parts_->windows;
    // Provides this configuration UI through the context for as long as the entry lives.
    parts_->configuration_entry.emplace(platform::Provide<modules::TConfigurationUI>(parts_->configuration));
    parts_->front_end.emplace(shell::TFrontEnd{parts_->ui, parts_->dialog, parts_->info, parts_->languages, parts_->windows});
    app_ = std::make_unique<shell::TApplication>(*parts_->front_end, out, err);
}

QtFrontEnd::~QtFrontEnd() {
    // The loop leaves the scheduler before the application takes it down; the windows go last.
    if (parts_->loop) {
        // The error notice posts through parts->loop, so it is removed before the loop is
        // destroyed. Otherwise another thread could post to a loop that no longer exists.
        platform::SetUserErrorNotice(nullptr, nullptr);
        app_->DetachMainLoop();
    }
    parts_->loop.reset();
    // The views leave their nodes while the services and the unit manager they use still exist.
    for (ProjectWindow* window : parts_->windows.Windows()) window->DetachView();
    // The view factories capture this and app_, so they are cleared before app_ is reset.
    parts_->windows.ViewKinds().Clear();
    // Stops new debugger windows from being created once the front end is being torn down.
    scripttasks::SetDebuggerViewFactory(nullptr);
    parts_->script_tasks_window.reset();
    parts_->curve_editors.clear();  // before the curve manager goes
    parts_->debug_window.reset();  // detaches from the debug manager before it goes
    // The application goes after every window that uses its managers.
    app_.reset();
    parts_->configuration_entry.reset();
    // The factories are cleared last, after the application that could still call them.
    ui::SetLoaderDialogFactory(nullptr);
    ui::SetLogMemoWindowFactory(nullptr);
}

bool QtFrontEnd::Start(const std::vector<std::string>& args, const std::string& executable,
                       const shell::TPortPaths& extra_ports) {
    // Script tasks debugged from now on show their window.
    scripttasks::SetDebuggerViewFactory(
        [](scripttasks::TScriptDebugger& debugger) { return std::make_unique<QtDebuggerWindow>(debugger); });
    try {
        app_->Startup(args, executable, extra_ports);
    } catch (const std::exception& e) {
        // The failure goes both to err and to a message box. No loop or tools have been set up at
        // this point, so the destructor has nothing to detach.
        err_ << e.what() << std::endl;
        parts_->ui.MessageBox(platform::TMsgDlgKind::Error, e.what(), {platform::TMsgDlgButton::OK});
        return false;
    }
    QApplication::setApplicationName(QString::fromStdString(app_->Configuration().ProgramName()));
    RegisterViewKinds();
    // The loop is built on the started application's scheduler and attached to it.
    parts_->loop.emplace(app_->Scheduler());
    app_->AttachMainLoop(*parts_->loop);
    // Error-level failures of any thread are shown in a box on the main thread.
    platform::SetUserErrorNotice(
        [](std::string_view text, void* user) {
            auto* parts = static_cast<Parts*>(user);
            parts->loop->Post([parts, text = std::string(text)] {
                parts->ui.MessageBox(platform::TMsgDlgKind::Error, text, {platform::TMsgDlgButton::OK});
            });
        },
        parts_.get());
    ui::SetLoaderDialogFactory([] { return std::make_unique<QtLoaderDialog>(); });
    ui::SetLogMemoWindowFactory([] { return std::make_unique<QtLogMemoWindow>(); });
    // The selected device is read when the tool runs, not when it is registered.
    parts_->windows.AddTool("Load Hex-File...", [this] {
        parts_->hex_file_tool.Run(app_->DeviceManager(), parts_->windows.SelectedDevice());
    });
    // The debug window and its tool exist only when a debug manager is current at start-up.
    if (debuglog::TDebugManager* manager = debuglog::CurrentDebugManager()) {
        parts_->debug_window = std::make_unique<QtDebugWindow>(*manager);
        // A raw pointer is captured; the window is owned by parts_ and reset in the destructor.
        parts_->windows.AddTool("&Debug Window", [window = parts_->debug_window.get()] {
            window->show();
            window->raise();
        });
    }
    parts_->windows.AddTool("Curve Editor...", [this] { OpenCurveEditor(); });
    parts_->windows.AddTool("Run Script...", [this] { RunScript(); });
    parts_->script_tasks_window = std::make_unique<QtScriptTasksWindow>();
    parts_->windows.AddTool("&Script Tasks", [window = parts_->script_tasks_window.get()] {
        window->show();
        window->raise();
    });
    return true;
}

void QtFrontEnd::RunScript() {
    const std::string folder = app_->ProgramDir();
    // When ChooseScriptFile is set, it replaces the file dialog.
    const QString path = ChooseScriptFile ? ChooseScriptFile()
                                          : QFileDialog::getOpenFileName(nullptr, "Run Script", QString::fromStdString(folder),
                                                                         "Script (*.sct);;All files (*)");
    if (path.isEmpty()) return;
    const platform::TMsgDlgResult debug = parts_->ui.MessageBox(
        platform::TMsgDlgKind::Confirmation, "Run the script under the debugger?",
        {platform::TMsgDlgButton::Yes, platform::TMsgDlgButton::No, platform::TMsgDlgButton::Cancel});
    // None, when the box is closed without a button, counts as Cancel.
    if (debug == platform::TMsgDlgResult::Cancel || debug == platform::TMsgDlgResult::None) return;
    // Its failure is shown in a box; the task shows in "Script Tasks" while it runs.
    app_->StartScripts().Run(path.toStdString(), debug == platform::TMsgDlgResult::Yes, nullptr);
}

void QtFrontEnd::OpenCurveEditor() {
    // Without a curve manager the tool does nothing.
    const auto* manager = platform::AppContext().Find<curves::TCurveManager>();
    if (!manager) return;
    // The selected device's units, copied: the editor may outlive the device's services.
    const std::string device = parts_->windows.SelectedDevice();
    auto units = std::make_unique<curves::TDeviceUnitTable>();
    devices::TDeviceManager& devices = app_->DeviceManager();
    // GetDeviceService is called only after HasDeviceService confirms the service. If the
    // dynamic_cast fails, the unit table stays empty.
    const bool has_units = !device.empty() && devices.HasDeviceService(device, "UnitService");
    if (const auto* service =
            has_units ? dynamic_cast<const units::TUnitService*>(&devices.GetDeviceService(device, "UnitService")) : nullptr)
        units->CopyUnits(manager->UnitIDs(), [service](int32_t id) { return service->FindDeviceUnit(id); });
    auto window = std::make_unique<QtCurveEditorWindow>(
        *manager, std::move(units), platform::AppContext().Get<units::TUnitManager>().UnitSystem(), device);
    window->show();
    // The editors are kept until the destructor clears them, which happens before the application
    // goes.
    parts_->curve_editors.push_back(std::move(window));
}

void QtFrontEnd::RegisterViewKinds() {
    TViewKinds& kinds = parts_->windows.ViewKinds();
    kinds.Add(params::kParameterView, std::make_unique<ParameterViewFactory>(ParameterViewContext{
        [this]() -> devices::TDeviceManager& { return app_->DeviceManager(); },
        [] { return &platform::AppContext().Get<units::TUnitManager>(); },
        [] { return &platform::AppContext().Get<params::TParameterManager>(); },
        [this] { return app_->ViewSettings().upid_disp_mode == "HEX"; }}));
    const OsciViewContext osci_context{[this]() -> devices::TDeviceManager& { return app_->DeviceManager(); },
                                       [] { return &platform::AppContext().Get<units::TUnitManager>(); }};
    kinds.Add(scope::kOsciGraphView, std::make_unique<OsciGraphViewFactory>(osci_context));
    kinds.Add(scope::kOsciListView, std::make_unique<OsciListViewFactory>(osci_context));
    const LogViewContext log_context{[this]() -> devices::TDeviceManager& { return app_->DeviceManager(); },
                                     [this] {
                                         const app::TViewSettings& v = app_->ViewSettings();
                                         // The info-system language falls back to the general
                                         // language when it is empty.
                                         return v.info_sys_language.empty() ? v.language : v.info_sys_language;
                                     }};
    kinds.Add(logs::kErrorsView, std::make_unique<LogViewFactory>(log_context, logs::TLogKind::Errors));
    kinds.Add(logs::kMessagesView, std::make_unique<LogViewFactory>(log_context, logs::TLogKind::Messages));
}

int QtFrontEnd::Exec() {
    // The status comes from the application, not from Qt's return value.
    QApplication::exec();
    return app_->ExitStatus();
}

int RunGui(int& argc, char** argv, const std::vector<std::string>& args, const std::string& executable,
           const shell::TPortPaths& extra_ports, std::ostream& out, std::ostream& err) {
    // The QApplication is declared first, so it exists before the front end and is destroyed after
    // it.
    QApplication qt(argc, argv);
    QtFrontEnd front_end(out, err);
    // Start has already reported the failure, so only the exit code is returned here.
    if (!front_end.Start(args, executable, extra_ports)) return shell::kExitStartupFailed;
    return front_end.Exec();
}

}  // namespace tarvik::gui
