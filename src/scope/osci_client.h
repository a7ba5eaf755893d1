// TOsciClient: one named oscilloscope of a device: its user settings, the copy a recording is made
// with, its display settings, the recorded data of each controller channel, and the operations a
// window or a script starts, stops and aborts recordings with. The service (osci_service.h) owns
// its clients and serves one at a time; the client's own task notices when it became current.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/observer.h"
#include "runtime/task.h"
#include "runtime/task_control.h"
#include "scope/display_settings.h"
#include "scope/general_settings.h"
#include "scope/recording_timing.h"
#include "script/objects/dictionary.h"

namespace tarvik::scope {

class TChanData;
class TOsciService;

// RunState values.
enum : uint8_t { kRunIdle = 0, kRunRunning = 2, kRunStopping = 3, kRunAborting = 4 };
// OnRecordState values.
enum : int { kRecordStarted = 0, kRecordFailed = 1, kRecordDataReady = 2 };

class TOsciClient {
public:
    // Settings from a saved oscilloscope's "GeneralSettings" and "DisplaySettings" (defaults for
    // what is absent); the time-axis offset from "AxisXInfo" "Offset". A reading failure of the
    // general settings is shown and leaves the defaults.
    TOsciClient(std::string name, const script::TSLNamedCollection& saved);
    ~TOsciClient();
    TOsciClient(const TOsciClient&) = delete;
    TOsciClient& operator=(const TOsciClient&) = delete;

    const char* ClassName() const { return "TOsciClient"; }
    const std::string& Name() const noexcept { return name_; }

    // Each raises with the client's class name first ("TOsciClient.Request: not connected"):
    // ".Connect: already connected"; registers with the service, takes its base period and buffer
    // size, fits both settings objects to the controller and resolves their variables, makes one
    // channel data object per controller channel and prepares the recording copy.
    void Connect(TOsciService& service);
    // ".Disconnect: not connected"; the service refuses its current client.
    void Disconnect();
    // Starts a recording: ".Request: not connected", ".Request: request already set",
    // ".Request: already current client". Settings the controller protocol cannot carry are
    // refused before anything is sent: the message is shown, OnRecordState gets 1, and false is
    // answered; true when the request is queued ("Waiting for oscilloscope service").
    bool Request();
    // Continuous mode: the running recording completes and is not re-armed.
    void Stop();
    // The current client's recording is stopped at the controller; a waiting request is
    // cancelled at once (OnRecordState 1).
    void Abort();
    // ".Request: not connected", ".Release: not current client".
    void Release();
    // File import of a saved oscilloscope: settings when present, the recording copy prepared,
    // "ChanDataArray" entry k into the k-th channel that is on; HasData set. Raises, with the
    // settings and data unchanged, when the data cannot be loaded.
    void LoadData(const script::TSLNamedCollection& saved);
    // Rebuilds the recording copy from the user settings (with the service's base period) and
    // hands each channel data object its channel's caption, scaling, type and sample time.
    // Raises for settings that cannot be recorded (recording_timing.h).
    void PrepareRecording();

    bool Connected() const noexcept { return service_ != nullptr; }
    TOsciService* Service() const noexcept { return service_; }
    bool IsCurrent() const;

    TGeneralSettings& Settings() noexcept { return settings_; }
    const TGeneralSettings& Settings() const noexcept { return settings_; }
    // The copy the last recording was made with (rebuilt at Connect and at every Request).
    TGeneralSettings& Recording() noexcept { return recording_; }
    const TGeneralSettings& Recording() const noexcept { return recording_; }
    // The derived quantities of the recording copy (sample time, trigger offset, ...).
    const TRecordingTiming& Timing() const noexcept { return timing_; }
    TDisplaySettings& Display() noexcept { return display_; }
    const TDisplaySettings& Display() const noexcept { return display_; }

    int ChannelCount() const noexcept { return static_cast<int>(channels_.size()); }
    TChanData& Channel(int index) const;

    // Seconds of the first sample relative to the trigger point.
    double TimeAxisOffset = 0.0;
    bool HasData() const noexcept { return has_data_; }
    // Set when a recording completed or data were loaded; cleared once the service's provider
    // told its clients.
    bool DataChanged() const noexcept { return data_changed_; }
    void ClearDataChanged() noexcept { data_changed_ = false; }
    bool Requested() const noexcept { return requested_; }
    uint8_t RunState() const noexcept { return run_state_; }
    // The last text given to OnStatusText.
    const std::string& StatusText() const noexcept { return status_text_; }

    // Followed by any number of parties (a window, scripts), each through its own subscription.
    // The client became the service's current one.
    runtime::TObservable<TOsciClient&> OnActivate;
    runtime::TObservable<const std::string&> OnStatusText;
    // 0 started, 1 aborted or failed, 2 data ready.
    runtime::TObservable<int> OnRecordState;

private:
    friend class TOsciService;
    [[noreturn]] void Raise(const char* what) const;
    std::string CheckRecording();
    void Refuse(const std::string& message);
    void SetStatusText(const std::string& text);
    void RecordState(int state);
    void SetChannelCount(int count);
    // Takes the service's description and fits and resolves both settings objects (at Connect,
    // and again when the service starts after the client connected).
    void FitToService();
    void Work(runtime::TMxTask& task);
    void Step();
    // The service frees its clients; a client still current is let go first.
    void Detach();

    std::string name_;
    TGeneralSettings settings_;
    TGeneralSettings recording_;
    TRecordingTiming timing_;
    TDisplaySettings display_;
    std::vector<std::unique_ptr<TChanData>> channels_;
    TOsciService* service_ = nullptr;
    bool has_data_ = false;
    bool data_changed_ = false;
    bool requested_ = false;
    uint8_t run_state_ = kRunIdle;
    std::string status_text_;
    // Set while the client is current, or to tell its task of an abort.
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: stops first
};

}  // namespace tarvik::scope
