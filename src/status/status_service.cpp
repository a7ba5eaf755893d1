// The status service: start and stop, the poll loop, the answers, the connection-lost question
// and the firmware installation.
#include "status/status_service.h"

#include <exception>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/guarded_step.h"
#include "platform/exception.h"
#include "platform/paths.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "script/interp/context_impl.h"
#include "script/objects/typed_access.h"
#include "scripttasks/script_task.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_actor.h"
#include "talk/talk_client.h"

namespace tarvik::status {

using devices::TServiceState;
using modules::TStatusMarker;

namespace {

// The services Start requires: both must exist and be started before polling begins, or Start
// returns and the state stays Stopped.
constexpr const char* kNeeded[] = {"TalkService", "ModuleService"};

bool IsFirmwareImage(const std::string& extension) {
    return extension == ".H86" || extension == ".GR2" || extension == ".GR3" || extension == ".HX2";
}

// Takes a TRequest cast to uint8_t: Start, Stop and Reset are 2, 3 and 4 in its declaration order,
// and Status (1) falls to the default.
const char* RequestWords(uint8_t request) {
    switch (request) {
        case 2: return "the firmware start";
        case 3: return "the firmware stop";
        case 4: return "the controller reset";
        default: return "the status request";
    }
}

}  // namespace

// A marker wins over every bit, then a cleared valid bit, then the starting bit; e.g. 0xC000
// (valid and running, no variant) gives 119, and 0xE000 gives 121.
int StatusImage(uint16_t status, TStatusMarker marker) noexcept {
    if (marker != TStatusMarker::None) return 88;
    if ((status & modules::TFirmwareStatus::kValid) == 0) return 87;
    if (status & kStarting) return 122;
    if (status & modules::TFirmwareStatus::kRunning) return (status & kRunningVariant) ? 121 : 119;
    return 120;
}

TStatusService::TStatusService(devices::TDevice& device, script::TSLDictionary& profile)
    : TDeviceService(device, profile), provider_(this) {
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
    task_.WaitFor(signal_, runtime::kNoTimeout);
}

TStatusService::~TStatusService() {
    // The task is stopped first so no step runs while the request and the installer are let go.
    task_.Stop();
    *alive_ = false;
    DropRequest();
    // A script that finishes after this must not call back into the destroyed service.
    if (installer_) installer_->OnFinish = nullptr;
}

bool TStatusService::Online() const { return talk::TalksToController(Device()); }

// --- start and stop ------------------------------------------------------------------------

void TStatusService::Start(bool&) {
    if (State() != TServiceState::Stopped) return;
    if (!RequiredServicesExist({kNeeded[0], kNeeded[1]})) return;
    // Not started yet: the device asks again in its next pass.
    if (!RequiredServicesStarted({kNeeded[0], kNeeded[1]})) return;
    // Every start forgets the identity, the misses, the commands and any pending question, so the
    // first answer is taken as the identity anew.
    identity_known_ = false;
    missed_ = 0;
    start_ = stop_ = reset_ = false;
    lost_text_.clear();
    poll_state_ = TPollState::Ready;
    // Online, the node shows the no-answer marker until the first answer comes; offline, a plain
    // zero status.
    if (Online()) SetStatus(kNoAnswerYet, TStatusMarker::NoAnswerYet);
    else SetStatus(0);
    SetState(TServiceState::Started);
    // The first request goes out at once instead of after a poll interval.
    Wake();
}

// The stop waits for the answer of a request that is out; with none out, the loop sends one
// status request, so that the stop never re-sends a command.
void TStatusService::Stop(bool& pending) {
    if (State() != TServiceState::Started) return;
    lost_text_.clear();  // a stopping service asks nobody
    if (Online()) {
        // The stop ends in Answered, or in Work's error handler when no request is out; both set
        // Stopped.
        poll_state_ = TPollState::Stopping;
        SetState(TServiceState::Stopping);
        pending = true;
        Wake();
        return;
    }
    DropRequest();
    poll_state_ = TPollState::Ready;
    SetState(TServiceState::Stopped);
}

void TStatusService::ChangeToOffline(bool&) {
    DropRequest();
    start_ = stop_ = reset_ = false;
    lost_text_.clear();
    missed_ = 0;
    identity_known_ = false;
    // The dropped request will never answer, so a waiting stop ends here; Requesting is kept
    // during an installation, which InstallationEnded ends.
    if (poll_state_ == TPollState::Stopping) {
        poll_state_ = TPollState::Ready;
        SetState(TServiceState::Stopped);
    } else if (poll_state_ == TPollState::Requesting && !install_.pending) {
        poll_state_ = TPollState::Ready;
    }
    SetStatus(0);
    // Waiters on a command or request are released although no answer came.
    RequestEnded.Notify();
}

void TStatusService::DropRequest() {
    request_out_ = false;
    if (!actor_) return;
    actor_->OnDone = nullptr;
    // An answer may still be on its way: the Talk client keeps the actor until it came.
    if (talk::TalkClientExists()) talk::CurrentTalkClient().RetireActor(std::move(actor_));
    // After the move the pointer is empty; without a Talk client this destroys the actor instead.
    actor_.reset();
}

// --- commands --------------------------------------------------------------------------------

void TStatusService::StartFirmware() {
    start_ = true;
    stop_ = reset_ = false;
    // Outside Ready the loop is busy; Answered wakes it when it sees a pending command.
    WakeWhenReady();
}

void TStatusService::StopFirmware() {
    stop_ = true;
    start_ = reset_ = false;
    WakeWhenReady();
}

void TStatusService::ResetController() {
    reset_ = true;
    start_ = stop_ = false;
    WakeWhenReady();
}

void TStatusService::InstallFirmware(const std::string& file, bool debug) {
    const std::string extension = UpperCase(platform::ExtractFileExt(file));
    if (!IsFirmwareImage(extension))
        throw Exception(Format("%s.Setup: unknown file extension %s", ClassName(), extension));
    // One request is kept: a second would silently replace the first.
    if (install_.pending) throw Exception(Format("%s.InstallFirmware: an installation is under way", ClassName()));
    install_ = TInstallation{file, debug, true};
    WakeWhenReady();
}

void TStatusService::WakeWhenReady() {
    if (poll_state_ == TPollState::Ready) Wake();
}

// --- the loop ----------------------------------------------------------------------------------

void TStatusService::Work(runtime::TMxTask& task) {
    // Cleared before the step, so a Wake during the step makes the wait below return at once.
    signal_.SetState(false);
    int32_t timeout = kPollMs;
    devices::GuardedStep([&] { timeout = Step(); },
                         [this](const std::string&) {
                             // An outstanding request ends the state when its answer comes;
                             // without one, a failed step would leave Stopping or Requesting
                             // forever.
                             if (request_out_) return;
                             // A stop with nothing to wait for ends here.
                             if (poll_state_ == TPollState::Stopping) {
                                 poll_state_ = TPollState::Ready;
                                 SetState(TServiceState::Stopped);
                             } else if (poll_state_ == TPollState::Requesting && !install_.pending) {
                                 poll_state_ = TPollState::Ready;
                             }
                         });
    // Returns on a Wake or after the step's timeout: 2000 ms when the service is neither started
    // nor stopping, 500 ms otherwise.
    task.WaitFor(signal_, timeout);
}

int32_t TStatusService::Step() {
    // A modal question runs the main loop: a step meanwhile must not start another.
    if (asking_) return kPollMs;
    if (State() != TServiceState::Started && State() != TServiceState::Stopping) return kIdleMs;
    if (!lost_text_.empty() && State() == TServiceState::Started) {
        AskUser();
        return kPollMs;
    }
    switch (poll_state_) {
        case TPollState::Ready:
            if (!Online()) return kPollMs;
            // Priority order: start, stop, reset, installation, and a status poll only when
            // nothing else waits.
            if (start_) {
                devices::TDeviceService* modules = Device().FindService("ModuleService");
                // Without a start address from the module service the start is dropped, and
                // RequestEnded is notified so waiters do not hang.
                if (!modules || modules->GetServiceInfo("ProgramStartAddr").empty()) {
                    debuglog::LogWarning("No executable firmware found");
                    start_ = false;
                    RequestEnded.Notify();
                    Wake();  // the step ends without its wait
                    return kPollMs;
                }
                Send(TRequest::Start);
                // The starting bit shows a start under way until a status answer replaces the
                // whole word or a failed start clears it.
                if (!IsMarker() && !IsRunning()) SetStatus(static_cast<uint16_t>(status_ | kStarting));
            } else if (stop_) {
                Send(TRequest::Stop);
            } else if (reset_) {
                Send(TRequest::Reset);
            } else if (install_.pending) {
                // Requesting keeps the loop from sending anything while the installation script
                // runs.
                poll_state_ = TPollState::Requesting;
                StartInstallation();
            } else {
                Send(TRequest::Status);
            }
            return kPollMs;
        case TPollState::Stopping:
            if (!request_out_) Send(TRequest::Status);
            return kPollMs;
        case TPollState::Requesting:
        // Suspended holds polling while GoOffline runs; its callback or its catch returns to
        // Ready.
        case TPollState::Suspended: return kPollMs;
    }
    return kPollMs;
}

void TStatusService::Send(TRequest request) {
    talk::TBasicTalkService* talk = talk::FindTalkService(Device());
    if (!talk) throw Exception("Status service: talk service does not exist");
    // One actor is made on first use and reused for every request; Clear is called before each new
    // pattern is added.
    if (!actor_) {
        actor_ = talk::CurrentTalkClient().NewActor();
        actor_->OnDone = [this](talk::TTalkActor&) { Answered(); };
    }
    actor_->Clear();
    switch (request) {
        case TRequest::Status: talk->GetStatus().Add(*actor_, 0, 0); break;
        case TRequest::Start: talk->StartProgram().Add(*actor_, 0); break;
        case TRequest::Stop: talk->StopProgram().Add(*actor_, 0); break;
        case TRequest::Reset: talk->ResetDevice().Add(*actor_, 0); break;
        case TRequest::None: return;
    }
    sent_ = request;
    request_out_ = true;
    // A Stopping state is left as it is, so this answer ends the stop.
    if (poll_state_ == TPollState::Ready) poll_state_ = TPollState::Requesting;
    actor_->Execute();
}

void TStatusService::Answered() {
    request_out_ = false;
    ++answers_;
    devices::GuardedStep([&] {
        actor_->Reset();
        TakeAnswer(actor_->Status());
    });
    if (poll_state_ == TPollState::Stopping) {
        poll_state_ = TPollState::Ready;
        lost_text_.clear();
        SetState(TServiceState::Stopped);
    } else if (poll_state_ == TPollState::Requesting) {
        poll_state_ = TPollState::Ready;
        // The next request is not left for the poll timeout when a command, an installation or a
        // question waits.
        if (start_ || stop_ || reset_ || install_.pending || !lost_text_.empty()) Wake();
    }
    RequestEnded.Notify();
}

void TStatusService::TakeAnswer(uint8_t result) {
    // A failed status request is not logged: it counts as a miss instead.
    if (result != 0 && sent_ != TRequest::Status)
        debuglog::LogError(Format("Status service: %s failed with status %d", RequestWords(static_cast<uint8_t>(sent_)), result));
    switch (sent_) {
        case TRequest::Start:
            start_ = false;
            // A successful start leaves the starting bit set until the next status answer.
            if (result != 0 && !IsMarker()) SetStatus(static_cast<uint16_t>(status_ & ~kStarting));
            return;
        case TRequest::Stop:
            stop_ = false;
            // The running bit is cleared at once instead of waiting for the next poll.
            if (result == 0 && !IsMarker()) SetStatus(static_cast<uint16_t>(status_ & ~kRunning));
            return;
        case TRequest::Reset: reset_ = false; return;
        case TRequest::Status:
            if (result != 0) return Missed();
            return TakeStatus();
        case TRequest::None: return;
    }
}

void TStatusService::Missed() {
    ++missed_;
    // With kMissesForLost 3, misses one and two show the no-answer marker and the third shows
    // connection lost; each later miss queues the question again.
    if (missed_ < kMissesForLost) return SetStatus(kNoAnswerYet, TStatusMarker::NoAnswerYet);
    SetStatus(kConnectionLost, TStatusMarker::ConnectionLost);
    // During a stop only the marker is set and no question is queued.
    if (poll_state_ != TPollState::Stopping) lost_text_ = "Connection to device '" + Device().GetDisplayText() + "' lost!";
}

// An answer from another controller is not this device's status: the connection counts as lost.
void TStatusService::TakeStatus() {
    const talk::TStatusResult answer = talk::FindTalkService(Device())->GetStatus().Read(*actor_);
    // The identity is the Words of the first good answer after a start, an offline change or an
    // installation; any later answer with other Words counts as lost.
    if (identity_known_ && answer.Words != identity_) {
        SetStatus(kConnectionLost, TStatusMarker::ConnectionLost);
        if (poll_state_ == TPollState::Stopping) return;
        const std::string port = Device().GetVariable("PortName");
        const std::string where = Device().Interface() == devices::TDeviceInterface::CAN
                                      ? Format("ID %d on %s: ", Device().CanMacId(), port)
                                      : port + ": ";
        lost_text_ = where + "Device has changed! Please reconnect the original device.";
        return;
    }
    if (!identity_known_) {
        identity_ = answer.Words;
        identity_known_ = true;
    }
    // A good answer resets the miss count, so three misses in a row are needed for the lost
    // marker.
    missed_ = 0;
    SetStatus(static_cast<uint16_t>(answer.Value));
}

// --- the connection-lost question --------------------------------------------------------------

void TStatusService::AskUser() {
    // The text is taken and cleared before the box, so the steps the box's loop runs do not ask
    // again.
    const std::string text = std::move(lost_text_);
    lost_text_.clear();
    debuglog::LogWarning(text);
    platform::TMsgDlgResult answer = platform::TMsgDlgResult::None;
    const std::weak_ptr<bool> alive = alive_;
    asking_ = true;
    try {
        answer = platform::CurrentUI().MessageBox(
            platform::TMsgDlgKind::Warning, text, {platform::TMsgDlgButton::Retry, platform::TMsgDlgButton::GoOffline},
            "Connection Lost");
    } catch (...) {
        if (!alive.expired()) asking_ = false;
        throw;
    }
    // The box's own loop runs the program on: the device may have gone, or been told to stop.
    if (alive.expired()) return;
    asking_ = false;
    // The state may have changed while the box was open; then the answer is ignored.
    if (State() != TServiceState::Started) return;
    if (answer == platform::TMsgDlgResult::GoOffline) return GoOffline();
    // Retry starts counting misses anew: three more misses bring the question back.
    missed_ = 0;
    SetStatus(kNoAnswerYet, TStatusMarker::NoAnswerYet);
}

// A device that cannot go offline now keeps its connection: the bracket closes, the user is
// told, and polling goes on.
void TStatusService::GoOffline() {
    // Suspended keeps Step from sending while the device goes offline; the update bracket opened
    // here is closed by the callback or by the catch below.
    poll_state_ = TPollState::Suspended;
    provider_.BeginUpdate();
    std::weak_ptr<bool> alive = alive_;
    try {
        Device().ChangeToOffline([this, alive](devices::TDevice&) {
            if (alive.expired()) return;
            SetStatus(0);
            if (poll_state_ == TPollState::Suspended) poll_state_ = TPollState::Ready;
            provider_.EndOfUpdate();
        });
    } catch (const std::exception& e) {
        provider_.EndOfUpdate();
        poll_state_ = TPollState::Ready;
        const std::string text = Format("Status service: couldn't go offline: %s", e.what());
        debuglog::LogError(text);
        platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, text, {platform::TMsgDlgButton::OK});
    }
}

// --- installation ------------------------------------------------------------------------------

void TStatusService::StartInstallation() {
    installation_result_.clear();
    try {
        installer_ = std::make_unique<scripttasks::TScriptTask>();
        installer_->SetDebug(install_.debug);
        installer_->LoadScript(kInstallScript);
        // The first dictionary on the script's dictionary stack receives DeviceName, and the file
        // is pushed as the script's parameter.
        auto* dictionary = script::TryCast<script::TSLDictionary>(installer_->GetContext()->DictionaryStack().GetObjAtIndex(0));
        if (!dictionary) throw Exception("the script task has no dictionary");
        script::SetStr(*dictionary, "DeviceName", Device().Name());
        installer_->PushParameter(script::New<script::TSLString>(install_.file).get());
        std::weak_ptr<bool> alive = alive_;
        installer_->OnFinish = [this, alive](scripttasks::TScriptTaskInterface&) {
            if (!alive.expired()) InstallationEnded();
        };
        installer_->Start();
    } catch (const std::exception& e) {
        // The script could not be loaded or started: nothing was installed and polling resumes.
        installation_result_ = e.what();
        debuglog::LogError(Format("Status service: the installation of '%s' did not start: %s", install_.file, e.what()));
        // The failure path ends the installation as InstallationEnded does, so callers counting
        // InstallationsEnded are released.
        install_ = TInstallation{};
        poll_state_ = TPollState::Ready;
        ++installations_ended_;
        InstallationDone.Notify();
    }
}

// The controller may be another one now: its identity is learned anew.
void TStatusService::InstallationEnded() {
    if (installer_->GetError()) installation_result_ = installer_->GetMessage();
    install_ = TInstallation{};
    identity_known_ = false;
    // Only Requesting is turned back; a stop under way keeps its state.
    if (poll_state_ == TPollState::Requesting) poll_state_ = TPollState::Ready;
    ++installations_ended_;
    InstallationDone.Notify();
    Wake();
}

// --- the status ----------------------------------------------------------------------------------

void TStatusService::SetStatus(uint16_t value, TStatusMarker marker) {
    // An unchanged value and marker open no bracket, so the provider's clients hear only of real
    // changes.
    if (value == status_ && marker == marker_) return;
    provider_.BeginUpdate();
    status_ = value;
    marker_ = marker;
    Device().Node().image_index = StatusImage(value, marker);
    provider_.EndOfUpdate();
}

TStatusService* FindStatusService(const devices::TDevice& device) {
    // nullptr also when a service by that name is not a TStatusService.
    return dynamic_cast<TStatusService*>(device.FindService("StatusService"));
}

}  // namespace tarvik::status
