// The login task's states.
#include "shell/login_task.h"

#include <algorithm>

#include "debuglog/debug_manager.h"
#include "devices/device_manager.h"
#include "modules/module_service.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/objects/typed_access.h"
#include "scripttasks/task_manager.h"
#include "shell/application.h"
#include "shell/deferred_actions.h"
#include "shell/login_checks.h"
#include "shell/login_outcome.h"
#include "shell/start_scripts.h"
#include "talk/basic_talk_service.h"

namespace tarvik::shell {
namespace {

// While a device's services start, the task wakes at least every 250 ms in state 6, even without a
// signal, so the device state is polled and a ">" is added on each wake.
constexpr int32_t kProgressMs = 250;
// The status line's progress text is replaced at most once per 1000 ms; ShowProgress measures this
// from progress_shown_ms_.
constexpr uint64_t kProgressShownEveryMs = 1000;
constexpr const char* kPleaseWait = "Please wait until the login process is completed!";
constexpr const char* kLoginDone = "Login process successfull completed!";
// Besides being shown, this text is a marker: ShutDownFailedDevice compares the failure against it
// so the generic text is not added twice.
constexpr const char* kLoginFailed = "An error has occurred during the login process!";

}  // namespace

// Each run of the scheduler task calls Step once; the lambda holds `this`, so the task must stop
// before this object goes away.
TLoginTask::TLoginTask(TApplication& app) : app_(app), task_(app.Scheduler()) {
    task_.OnExecute = [this](runtime::TMxTask& task) { Step(task); };
}

// Stopping the task first keeps Step from running while the members are being destroyed.
TLoginTask::~TLoginTask() { task_.Stop(); }

// The signal is cleared before waiting, so only a Signal raised after this point ends the wait;
// one raised earlier in the same step is dropped.
void TLoginTask::Wait(runtime::TMxTask& task, int32_t timeout) {
    signal_.SetState(false);
    signal_.Wait(task, timeout);
}

// States 1, 2 and 6 block in Wait; the other states do one action, leave the next state in state_
// and return without waiting.
void TLoginTask::Step(runtime::TMxTask& task) {
    switch (state_) {
        case 0: FirstStep(); return;
        case 1:
            IdleStep();
            // Waits only if the idle step left the task idle; after a switch to state 3 the login
            // runs on the next Step without blocking.
            if (state_ == 1) Wait(task, runtime::kNoTimeout);
            return;
        case 2: Wait(task, runtime::kNoTimeout); return;
        case 3: InteractiveLogin(); return;
        case 5: AutomaticLogin(); return;
        case 6:
            WaitForDevice();
            // While shutting down there is no timeout, because only the ShutDownServices
            // callback's Signal can move things on; while starting, the 250 ms timeout drives the
            // polling and progress marks.
            if (state_ == 6) Wait(task, shutting_down_ ? runtime::kNoTimeout : kProgressMs);
            return;
        case 8: ProgrammaticLogin(); return;
        // Any state value not handled above returns the task to idle.
        default: state_ = 1; return;
    }
}

// The dialog is filled in every mode; client, server and develop modes then go idle without an
// automatic login, and any other mode starts the automatic login only when AUTOLOGIN\Auto is a
// true boolean.
void TLoginTask::FirstStep() {
    const int mode = app_.CommandLine().RunMode();
    InitDialog();
    switch (mode) {
        case app::kRunClient:
        case app::kRunServer:
            debuglog::LogInfo(mode == app::kRunClient ? "Started as CLIENT" : "Started as SERVER");
            debuglog::LogWarning("No remote link in this version: running as DEVELOP");
            state_ = 1;
            return;
        case app::kRunDevelop:
            debuglog::LogInfo("Started as DEVELOP");
            state_ = 1;
            return;
        default: break;
    }
    const auto* autologin = app_.Configuration().Main().GetDirKey("AUTOLOGIN");
    const auto* on = script::TryCast<script::TSLBoolean>(autologin->Find("Auto"));
    // A missing "Auto" entry, or one that is not a boolean, counts as off and leaves the task
    // idle.
    state_ = on && on->Value() ? 5 : 1;
}

// Rebuilds the dialog model from defaults on each call, so nothing from an earlier dialog survives
// except what the configuration and stored login give back.
void TLoginTask::InitDialog() {
    app::TConfiguration& config = app_.Configuration();
    dialog_ = ui::TLoginDialogModel{};
    if (auto* login = script::TryCast<script::TSLDictionary>(config.Main().Root().Find("Login"))) {
        if (auto* ports = script::TryCast<script::TSLDictionary>(login->Find("DevicePort"))) {
            for (int32_t i = 0; i < ports->GetCount(); ++i) {
                const auto* port = script::TryCast<script::TSLDictionary>(ports->GetObjAtIndex(i));
                // Non-dictionary entries and ports whose PortType is not exactly "RS" (compared
                // case-sensitively) are left out of the port list.
                if (!port || OptionalText(*port, "PortType") != "RS") continue;
                dialog_.ports.push_back({OptionalText(*port, "Name"), OptionalText(*port, "Caption")});
            }
        }
    }
    const app::TLoginSettings stored = config.StoredLogin();
    // A stored MAC ID outside 0 to kMacIdCount - 1 (for example -1) leaves the model's default MAC
    // ID.
    if (stored.dev_mac_id >= 0 && stored.dev_mac_id < ui::TLoginDialogModel::kMacIdCount)
        dialog_.mac_id = static_cast<int>(stored.dev_mac_id);
    // A stored port name of "CAN" in any case selects the CAN interface; any other name, including
    // an empty one, selects RS232 and that port by name.
    if (EqualsIgnoreCase(stored.port_name, "CAN")) {
        dialog_.interface = ui::TLoginInterface::CAN;
    } else {
        dialog_.interface = ui::TLoginInterface::RS232;
        dialog_.SelectPortByName(stored.port_name);
    }
    dialog_.show_object_inspector = stored.show_object_inspector;
    const std::string caption =
        app_.Languages().GetText("ShowObjectInspector", app_.ViewSettings().info_sys_language);
    // An empty translation keeps the model's default caption.
    if (!caption.empty()) dialog_.inspector_caption = caption;
}

// A pending preset login is taken up before anything else; otherwise the step only decides whether
// the program may close.
void TLoginTask::IdleStep() {
    if (preset_login_requested_) {
        preset_login_requested_ = false;
        state_ = 3;
        Signal();
        return;
    }
    // While the program is closing or deferred actions are pending, nothing is decided and the
    // task goes back to waiting.
    if (app_.Closing() || !app_.DeferredActions().Idle()) return;
    // A configuration being saved or loaded is finished first; its end wakes the task.
    devices::TDeviceManager& manager = app_.DeviceManager();
    // A busy module service on any device postpones closing; its completion signal wakes the task
    // to check again.
    for (int i = 0; i < manager.DeviceCount(); ++i) {
        const modules::TModuleService* module_service = modules::FindModuleService(manager.GetDeviceAtIndex(i));
        if (module_service && module_service->Busy()) return;
    }
    const TStartScripts& scripts = app_.StartScripts();
    // Headless, the run is done when every expected start script was counted, none still runs and
    // no script task is active (expected 2, counted 2, running 0, active 0 closes). With a form,
    // the run is done when the last window has closed.
    const bool done = app_.NoForm()
                          ? scripts.Counted() >= app_.ExpectedStartScripts() && scripts.Running() == 0 &&
                                scripttasks::ScriptTaskManager().GetActiveCount() == 0
                          : app_.FrontEnd().windows.OpenWindowCount() == 0;
    if (done) app_.BeginClose();
}

// The modal dialog runs inside this call, with CheckLoginDialog validating OK. OK starts the login
// only if the task is still idle when the dialog returns.
void TLoginTask::RequestLogin(const std::string& profile_name) {
    if (state_ != 1 || UpperCase(profile_name) != "TARVIKONLINE") return;
    dialog_.interface_enabled = true;
    dialog_.file_read_only = false;
    box_name_ = NextBoxName(app_.DeviceManager());
    profile_name_ = profile_name;
    if (app_.FrontEnd().login_dialog.ShowModal(dialog_, CheckLoginDialog) && state_ == 1) {
        kind_ = TKind::Interactive;
        state_ = 3;
    }
    // The task is woken on OK and on Cancel alike; after a Cancel the idle step just checks again
    // whether to close.
    Signal();
}

// The profile and port are stored even when the task is busy, but the login starts only from state
// 1, under the next free BOX name.
void TLoginTask::RequestProgrammaticLogin(const std::string& profile_name, const std::string& port) {
    profile_name_ = profile_name;
    preset_port_ = port;
    if (state_ != 1) return;
    box_name_ = NextBoxName(app_.DeviceManager());
    kind_ = TKind::Programmatic;
    state_ = 8;
    Signal();
}

// The flag is read only by IdleStep, so the preset login starts when the task is next idle;
// InteractiveLogin then uses preset_file_.
void TLoginTask::RequestPresetLogin() {
    preset_login_requested_ = true;
    Signal();
}

// ShutDown puts the task into state 6 with shutting_down_ set; WaitForDevice deletes the device
// once its services report stopped, and DeviceGone returns the task to idle.
bool TLoginTask::RequestLogout(const std::string& device_name) {
    devices::TDeviceManager& manager = app_.DeviceManager();
    if (state_ != 1 || !manager.DeviceExists(device_name)) return false;
    devices::TDevice& device = manager.GetDevice(device_name);
    if (device.State() != devices::TDeviceState::Started && device.State() != devices::TDeviceState::Error) return false;
    debuglog::LogInfo("Logout " + device.Name());
    ShutDown(device);
    Signal();
    return true;
}

// Programmatic logins never set the exit status, automatic logins always do, and interactive
// logins do only when headless.
bool TLoginTask::EndsTheRun() const {
    // Headless, the only interactive login is the preset file's.
    return kind_ == TKind::Automatic || (kind_ == TKind::Interactive && app_.NoForm());
}

// Handles failures raised before the device's services were started, and returns the task to idle.
void TLoginTask::LoginFailed(const std::string& message) {
    debuglog::LogError(message);
    // A failed automatic login is shown as well: with -NoForm its text is what the user reads.
    if (kind_ != TKind::Programmatic)
        app_.FrontEnd().ui.MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
    if (EndsTheRun()) auto_login_error_ = message;
    state_ = 1;
}

// With a preset file, the dialog is locked to Offline and that file. Otherwise the dialog's
// choices are used as confirmed with OK. Any exception ends in LoginFailed.
void TLoginTask::InteractiveLogin() {
    kind_ = TKind::Interactive;
    dialog_.interface_enabled = true;
    dialog_.file_read_only = false;
    try {
        if (!preset_file_.empty()) {
            // The preset path does not pass through RequestLogin, so the box name is chosen here.
            box_name_ = NextBoxName(app_.DeviceManager());
            dialog_.file = preset_file_;
            dialog_.interface = ui::TLoginInterface::Offline;
            dialog_.interface_enabled = false;
            dialog_.file_read_only = true;
            // Headless there is nobody to ask: the file opens with the dialog's login as it stands.
            if (!app_.NoForm() && !app_.FrontEnd().login_dialog.ShowModal(dialog_, CheckLoginDialog)) {
                preset_file_.clear();  // a later login is not locked to this file
                state_ = 1;
                return;
            }
        }
        devices::TDeviceManager& manager = app_.DeviceManager();
        // The login ID is upper-cased, as CheckLoginDialog compares it.
        const std::string user = UpperCase(dialog_.login_id);
        devices::TDevice* device = nullptr;
        if (dialog_.interface != ui::TLoginInterface::Offline) {
            device = &manager.CreateDevice(box_name_, profile_name_);
            device->SetCaption(box_name_);
            const bool can = dialog_.interface == ui::TLoginInterface::CAN;
            device->SetVariable("PortName", dialog_.SelectedPortName());
            device->SetVariable("DeviceType", "");
            device->SetVariable("DefaultCommander", "");
            device->SetVariable("UserName", user);
            device->SetVariable("Password", dialog_.password);
            device->SetInterface(can ? devices::TDeviceInterface::CAN : devices::TDeviceInterface::RS232);
            device->SetCanMacId(static_cast<uint32_t>(dialog_.mac_id));
        } else {
            device = &manager.CreateDevice(box_name_, "TarvikOffline");
            device->SetVariable("DefaultCommander", "");
            device->SetCaption(box_name_);  // shown as "BOX<n> offline"
            // The preset file takes precedence over the dialog's file field.
            const std::string file = preset_file_.empty() ? dialog_.file : preset_file_;
            device->SetVariable("ConfigFile", file);
            device->SetVariable("UserName", user);
            device->SetVariable("Password", dialog_.password);
            // Only a file typed in the dialog is checked for existence here; a preset file goes
            // straight to CheckOfflineConfiguration, which raises its own message when the file
            // cannot be used.
            if (preset_file_.empty() && !platform::FileExists(platform::NativePath(file)))
                throw Exception("File with name " + file + " does not exist!");
            // preset_file_ holds the file only while the check runs; it is cleared after success
            // here and after failure in the catch.
            preset_file_ = file;
            CheckOfflineConfiguration(file, dialog_.login_id, dialog_.password,
                                      {app_.Configuration().ProgramName(),
                                       app_.Configuration().VendorString("CompanyInfos", "HomePage")});
            preset_file_.clear();
        }
        // Only interactive logins open the login info window.
        StartDevice(*device, true);
    } catch (const std::exception& e) {
        preset_file_.clear();  // a failed preset login does not lock later logins to OFFLINE
        LoginFailed(e.what());
    }
}

// The device is always named Box1 and logs in as USER. ComPort, when present, overrides the
// profile's PortName; the node reads "Box1 on COM3" for a port, or "Box1 offline" for an empty
// one.
void TLoginTask::AutomaticLogin() {
    kind_ = TKind::Automatic;
    try {
        const auto& autologin = *app_.Configuration().Main().GetDirKey("AUTOLOGIN");
        devices::TDevice& device = app_.DeviceManager().CreateDevice("Box1", script::GetStr(autologin, "Profile"));
        std::string port = device.GetVariable("PortName");
        if (autologin.Find("ComPort")) {
            port = script::GetStr(autologin, "ComPort");
            device.SetVariable("PortName", port);
        }
        device.SetVariable("UserName", "USER");
        device.SetCaption("Box1");
        device.Node().text = port.empty() ? "Box1 offline" : "Box1 on " + port;
        StartDevice(device, false);
    } catch (const std::exception& e) {
        LoginFailed(e.what());
    }
}

// Uses the port given to RequestProgrammaticLogin, logs in as USER and shows no info window.
void TLoginTask::ProgrammaticLogin() {
    kind_ = TKind::Programmatic;
    try {
        devices::TDevice& device = app_.DeviceManager().CreateDevice(box_name_, profile_name_);
        device.SetVariable("PortName", preset_port_);
        device.SetVariable("UserName", "USER");
        StartDevice(device, false);
    } catch (const std::exception& e) {
        LoginFailed(e.what());
    }
}

// The startup callback signals only for the device being waited on. State 6's timeout polls the
// device state in any case, so a callback that runs before current_ is set still gets noticed.
void TLoginTask::StartDevice(devices::TDevice& device, bool show_info) {
    device.CreateServices();
    device.StartupServices([this](devices::TDevice& d) {
        if (&d == current_) Signal();
    });
    current_ = &device;
    shutting_down_ = false;
    state_ = 6;
    if (show_info) {
        ui::TLoginInfoWindow& info = app_.FrontEnd().login_info;
        info.Clear();
        info.SetCloseEnabled(false);
        info.AddLine(kPleaseWait);
        info.AddLine(" ");
        info.ShowModalLater();
    }
}

// The work depends on shutting_down_. While shutting down, it waits until the device is stopped
// and then deletes it. While starting, it acts on the device state: Started completes or fails the
// login, Error fails it, and any other state shows progress.
void TLoginTask::WaitForDevice() {
    devices::TDevice& device = *current_;
    if (shutting_down_) {
        // The device is freed here, never inside its own step that reported the end.
        if (device_stopped_) {
            app_.DeviceManager().DeleteDevice(&device);
            DeviceGone();
        }
        return;
    }
    ui::TLoginInfoWindow& info = app_.FrontEnd().login_info;
    devices::TDeviceManager& manager = app_.DeviceManager();
    switch (device.State()) {
        case devices::TDeviceState::Started: {
            // A device can reach Started while a login service is in error; the login still fails
            // then.
            if (const std::string failure = LoginFailureText(device); !failure.empty()) {
                ShutDownFailedDevice(device, failure);
                return;
            }
            manager.Provider().BeginUpdate();
            // An offline device shows its configuration: the module service loads it.
            if (device.Type() != devices::TDeviceType::Online) {
                if (modules::TModuleService* module_service = modules::FindModuleService(device)) {
                    module_service->SetConfigFileName(device.GetVariable("ConfigFile"));
                    // By the time the load completes the task is idle, so the signal makes
                    // IdleStep check again whether to close.
                    module_service->SetCompletion([this](modules::TModuleService&, bool) { Signal(); });
                    module_service->Load();
                }
            }
            state_ = 1;
            auto& root = manager.Root().children;
            // The node is added only if it is not already among the root's children, so it never
            // appears twice.
            if (std::find(root.begin(), root.end(), &device.Node()) == root.end()) root.push_back(&device.Node());
            manager.SetModified(true);
            // Clearing current_ means later startup callbacks from this device no longer wake the
            // task.
            current_ = nullptr;
            manager.Provider().EndOfUpdate();
            info.AddLine(" ");
            info.AddLine(kLoginDone);
            info.Close();
            debuglog::LogInfo(kLoginDone);
            ui::TWindowHost& windows = app_.FrontEnd().windows;
            // "logged in" replaces a progress text on the status line only when one was shown.
            if (!progress_text_.empty()) windows.ShowStatusMessage(device.Name() + ": logged in");
            progress_text_.clear();
            progress_shown_ms_ = 0;
            // Degradation does not fail the login. It is logged and put on the status line, for
            // example "BOX1: Services not started: OsciService".
            if (const std::string degraded = LoginDegradation(device); !degraded.empty()) {
                debuglog::LogWarning(device.Name() + ": " + degraded);
                windows.ShowStatusMessage(device.Name() + ": " + degraded);
            }
            if (!windows.PropertyInspectorVisible() && dialog_.show_object_inspector) windows.ShowPropertyInspector();
            Signal();
            return;
        }
        case devices::TDeviceState::Error: {
            const std::string failure = LoginFailureText(device);
            // An Error state with no service text falls back to the generic text, which
            // ShutDownFailedDevice then does not repeat.
            ShutDownFailedDevice(device, failure.empty() ? kLoginFailed : failure);
            return;
        }
        default:
            // Each wake while starting, about every 250 ms, adds one ">" to the info window.
            info.AppendText(">");
            ShowProgress(device);
            return;
    }
}

// Shows the progress text of the first service still Starting, or "starting <name>" when it gives
// none, for example "BOX1: starting TalkService".
void TLoginTask::ShowProgress(const devices::TDevice& device) {
    // At most once a second, and only when it says something new.
    const uint64_t now = platform::Clock::Current().NowMs();
    // A progress_shown_ms_ of 0 means nothing has been shown yet, so the first text appears at
    // once.
    if (progress_shown_ms_ != 0 && now - progress_shown_ms_ < kProgressShownEveryMs) return;
    std::string text = device.Name() + ": ";
    std::string doing;
    for (int i = 0; i < device.ServiceCount(); ++i) {
        const devices::TDeviceService& service = device.ServiceAt(i);
        if (service.State() != devices::TServiceState::Starting) continue;
        doing = service.ProgressText();
        if (doing.empty()) doing = "starting " + service.Name();
        break;
    }
    // When nothing is starting or the text is unchanged, the one-second interval is not restarted.
    if (doing.empty() || text + doing == progress_text_) return;
    progress_text_ = text + doing;
    progress_shown_ms_ = now;
    app_.FrontEnd().windows.ShowStatusMessage(progress_text_);
}

// Records the exit status when this login ends the run, and adds the failure to the info window
// unless it is the generic text or a Talk error already shown. Closing the window is enabled so
// the user can dismiss it, then the device is shut down.
void TLoginTask::ShutDownFailedDevice(devices::TDevice& device, const std::string& failure) {
    ui::TLoginInfoWindow& info = app_.FrontEnd().login_info;
    if (EndsTheRun()) auto_login_error_ = failure;
    debuglog::LogError(kLoginFailed);
    info.AddLine(" ");
    // The failing service has logged its text; the Talk service has shown it as well.
    const auto* talk = talk::FindTalkService(device);
    if (failure != kLoginFailed && !(talk && talk->ErrorText() == failure)) info.AddLine(failure);
    info.AddLine(kLoginFailed);
    info.SetCloseEnabled(true);
    ShutDown(device);
}

// device_stopped_ is reset before calling ShutDownServices, so a callback that runs during that
// call still counts. If the call throws, the device is treated as stopped so that it is still
// deleted.
void TLoginTask::ShutDown(devices::TDevice& device) {
    current_ = &device;
    state_ = 6;
    shutting_down_ = true;
    device_stopped_ = false;
    try {
        device.ShutDownServices([this](devices::TDevice&) {
            device_stopped_ = true;
            Signal();
        });
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
        device_stopped_ = true;
        Signal();
    }
}

// Returns to idle and wakes the task, so IdleStep checks right away whether the program should
// close.
void TLoginTask::DeviceGone() {
    current_ = nullptr;
    shutting_down_ = false;
    device_stopped_ = false;
    state_ = 1;
    Signal();
}

}  // namespace tarvik::shell
