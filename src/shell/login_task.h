// The login task: owns the life cycle of logins — interactive through the login dialog, preset
// offline files, the automatic login at start and programmatic logins — and decides when the
// program closes.
//
// States: 0 first step, 1 idle, 2 remote server, 3 interactive or preset login, 5 automatic
// login, 6 waiting for the device's services, 8 programmatic login.
#pragma once

#include <cstdint>
#include <string>

#include "ui/login_dialog.h"
#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::devices {
class TDevice;
}

namespace tarvik::shell {

class TApplication;

class TLoginTask {
public:
    enum class TKind { Interactive, Automatic, Programmatic };

    explicit TLoginTask(TApplication& app);
    ~TLoginTask();
    TLoginTask(const TLoginTask&) = delete;
    TLoginTask& operator=(const TLoginTask&) = delete;

    void Start() { task_.Start(); }
    // Wakes the task (any state).
    void Signal() { signal_.SetState(true); }
    int State() const noexcept { return state_; }

    // Only in state 1 and only for "TarvikOnline" (any case): shows the login dialog modally;
    // OK starts the login. Other names change nothing.
    void RequestLogin(const std::string& profile_name);
    // In state 1: logs in to the port with the profile, without the dialog.
    void RequestProgrammaticLogin(const std::string& profile_name, const std::string& port);
    // The first project window found a preset configuration file: log in to it (from state 1).
    void RequestPresetLogin();
    // In state 1: logs the device out. Its services shut down (the Talk service frees its port),
    // then it is deleted and its node leaves the project tree, so that another login, at another
    // access level, may take the port. Answers false and changes nothing while a login runs, for
    // an unknown device, or for one that is not started (or failed).
    bool RequestLogout(const std::string& device_name);

    ui::TLoginDialogModel& Dialog() noexcept { return dialog_; }
    const std::string& BoxName() const noexcept { return box_name_; }
    const std::string& PresetFile() const noexcept { return preset_file_; }
    void SetPresetFile(std::string file) { preset_file_ = std::move(file); }
    devices::TDevice* CurrentDevice() const noexcept { return current_; }
    // The login the run began with failed (the automatic login, or with -NoForm the preset
    // file's); its error text. It is the run's exit status.
    bool AutoLoginFailed() const noexcept { return !auto_login_error_.empty(); }
    const std::string& AutoLoginError() const noexcept { return auto_login_error_; }

private:
    void Step(runtime::TMxTask& task);
    void Wait(runtime::TMxTask& task, int32_t timeout);
    void FirstStep();
    void IdleStep();
    void InteractiveLogin();
    void AutomaticLogin();
    void ProgrammaticLogin();
    void WaitForDevice();
    // What the device's start is doing, on the status line.
    void ShowProgress(const devices::TDevice& device);
    void InitDialog();
    void StartDevice(devices::TDevice& device, bool show_info);
    void LoginFailed(const std::string& message);
    // Whether this login's failure is the run's exit status.
    bool EndsTheRun() const;
    // The login failed with this text: the device is shut down, then deleted.
    void ShutDownFailedDevice(devices::TDevice& device, const std::string& failure);
    // Shuts the device's services down; the task then deletes it (state 6).
    void ShutDown(devices::TDevice& device);
    void DeviceGone();

    TApplication& app_;
    int state_ = 0;
    TKind kind_ = TKind::Interactive;
    ui::TLoginDialogModel dialog_;
    std::string box_name_;
    std::string profile_name_;
    std::string preset_port_;
    std::string preset_file_;
    bool preset_login_requested_ = false;
    devices::TDevice* current_ = nullptr;
    std::string progress_text_;
    uint64_t progress_shown_ms_ = 0;
    bool shutting_down_ = false;
    bool device_stopped_ = false;
    std::string auto_login_error_;
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: destroyed first
};

}  // namespace tarvik::shell
