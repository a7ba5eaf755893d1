// TStatusService, registered as "StatusService": watches an online controller. Every 500 ms it
// asks for the status word (one Talk request object, reused for every request), shows the state
// in the device's tree node, notices a lost or exchanged controller and asks the user to retry
// or go offline, and carries out the user's firmware commands (start, stop, reset) and firmware
// installations (the shipped installation script as a script task).
//
// Invariant: at most one request is out at a time; every change of the status happens inside
// one BeginUpdate/EndOfUpdate bracket of the provider, so its clients are told of each.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "devices/device_service.h"
#include "devices/service.h"
#include "modules/firmware_status.h"
#include "runtime/observer.h"
#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::scripttasks {
class TScriptTask;
}
namespace tarvik::talk {
class TTalkActor;
}

namespace tarvik::status {

inline constexpr const char* kInstallScript = "PackInst\\Load.sct";

// Status word bits besides valid (15) and running (14).
inline constexpr uint16_t kRunningVariant = 0x2000;  // tells the two running images apart
inline constexpr uint16_t kStarting = 0x0400;        // set here while a start is out and the firmware not running

// The tree node image of a device with this status.
int StatusImage(uint16_t status, modules::TStatusMarker marker) noexcept;

class TStatusService final : public devices::TDeviceService, public modules::TFirmwareStatus {
public:
    enum class TPollState : uint8_t { Ready = 0, Requesting = 1, Stopping = 2, Suspended = 3 };
    static constexpr int32_t kPollMs = 500;
    static constexpr int32_t kIdleMs = 2000;
    static constexpr int kMissesForLost = 3;

    TStatusService(devices::TDevice& device, script::TSLDictionary& profile);
    ~TStatusService() override;
    const char* ClassName() const override { return "TStatusService"; }

    void Start(bool& pending) override;
    void Stop(bool& pending) override;
    void Kill() override {}
    void ChangeToOffline(bool& pending) override;
    bool Online() const;

    uint16_t Status() const override { return status_; }
    modules::TStatusMarker Marker() const override { return marker_; }
    devices::TServiceProvider& StatusProvider() override { return provider_; }
    void StopFirmware() override;
    void StartFirmware();
    void ResetController();
    // Raises "TStatusService.Setup: unknown file extension " + the upper-cased extension for
    // a file that is no firmware image, and "TStatusService.InstallFirmware: an installation is
    // under way" while one is; stores nothing then.
    void InstallFirmware(const std::string& file, bool debug);

    // Started, with a controller to ask: requests and commands go out.
    bool Polling() const { return State() == devices::TServiceState::Started && Online(); }
    bool StatusValid() const { return !IsMarker() && (status_ & kValid) != 0; }
    bool StatusBit(int bit) const { return !IsMarker() && (status_ & (1u << bit)) != 0; }
    TPollState PollState() const noexcept { return poll_state_; }
    int MissedAnswers() const noexcept { return missed_; }
    bool StartPending() const noexcept { return start_; }
    bool StopPending() const noexcept { return stop_; }
    bool ResetPending() const noexcept { return reset_; }
    bool InstallationPending() const noexcept { return install_.pending; }
    // Requests answered or missed so far, and installations ended: what waiting callers count.
    uint64_t Answers() const noexcept { return answers_; }
    uint64_t InstallationsEnded() const noexcept { return installations_ended_; }
    // The last installation's outcome: "" or the reason it failed.
    const std::string& InstallationResult() const noexcept { return installation_result_; }
    // Notified after each answer (or miss) was taken, and when commands end without one (a start
    // dropped, the device gone offline); and after each installation ended.
    runtime::TObservable<> RequestEnded;
    runtime::TObservable<> InstallationDone;

private:
    enum class TRequest : uint8_t { None, Status, Start, Stop, Reset };
    struct TInstallation {
        std::string file;
        bool debug = false;
        bool pending = false;
    };

    void Work(runtime::TMxTask& task);
    int32_t Step();
    void Wake() { signal_.SetState(true); }
    void WakeWhenReady();
    void Send(TRequest request);
    void Answered();
    void TakeAnswer(uint8_t result);
    void TakeStatus();
    void Missed();
    void AskUser();
    void GoOffline();
    void StartInstallation();
    void InstallationEnded();
    void SetStatus(uint16_t value, modules::TStatusMarker marker = modules::TStatusMarker::None);
    void DropRequest();

    uint16_t status_ = 0;
    modules::TStatusMarker marker_ = modules::TStatusMarker::None;
    TPollState poll_state_ = TPollState::Ready;
    TRequest sent_ = TRequest::None;
    bool request_out_ = false;
    bool start_ = false, stop_ = false, reset_ = false;
    std::array<uint16_t, 3> identity_{};
    bool identity_known_ = false;
    int missed_ = 0;
    TInstallation install_;
    // The connection-lost question waiting for the loop's next step, and whether it is open.
    std::string lost_text_;
    bool asking_ = false;
    uint64_t answers_ = 0;
    uint64_t installations_ended_ = 0;
    std::string installation_result_;
    devices::TServiceProvider provider_;
    std::unique_ptr<talk::TTalkActor> actor_;
    std::unique_ptr<scripttasks::TScriptTask> installer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: stops first
};

// The device's "StatusService", or nullptr.
TStatusService* FindStatusService(const devices::TDevice& device);

}  // namespace tarvik::status
