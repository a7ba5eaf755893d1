// The oscilloscope client: its settings, its channel data, its operations and its task.
#include "scope/osci_client.h"

#include <vector>

#include "debuglog/debug_manager.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "scope/chan_data.h"
#include "scope/fitting.h"
#include "scope/osci_file.h"
#include "scope/osci_protocol.h"
#include "scope/osci_service.h"
#include "scope/recording_timing.h"
#include "scope/settings_keys.h"
#include "script/objects/array.h"
#include "script/objects/object.h"

namespace tarvik::scope {

TOsciClient::TOsciClient(std::string name, const script::TSLNamedCollection& saved) : name_(std::move(name)) {
    if (const script::TSLNamedCollection* general = ReadRecordKey(saved, "GeneralSettings")) settings_.ReadFrom(*general);
    if (const script::TSLNamedCollection* display = ReadRecordKey(saved, "DisplaySettings")) {
        display_.ReadFrom(*display);
        TimeAxisOffset = display_.AxisXInfo.Offset;
    }
    SetChannelCount(1);
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
}

TOsciClient::~TOsciClient() {
    task_.Stop();
    Detach();
}

void TOsciClient::Detach() {
    if (!service_) return;
    if (service_->current_ == this) {
        service_->current_ = nullptr;
        service_->Wake();
    }
    std::erase(service_->connected_, this);
    service_ = nullptr;
}

void TOsciClient::Raise(const char* what) const { throw Exception(std::string(ClassName()) + what); }

bool TOsciClient::IsCurrent() const { return service_ && service_->CurrentClient() == this; }

TChanData& TOsciClient::Channel(int index) const {
    if (index < 0 || index >= ChannelCount())
        throw Exception(Format("%s.Channel: index %d out of range", ClassName(), index));
    return *channels_[static_cast<size_t>(index)];
}

void TOsciClient::SetChannelCount(int count) {
    while (ChannelCount() < count) channels_.push_back(std::make_unique<TChanData>());
    while (ChannelCount() > count) channels_.pop_back();
}

void TOsciClient::SetStatusText(const std::string& text) {
    status_text_ = text;
    OnStatusText.Notify(text);
}

void TOsciClient::RecordState(int state) {
    OnRecordState.Notify(state);
}

// --- connection ----------------------------------------------------------------------------

void TOsciClient::Connect(TOsciService& service) {
    if (service_) Raise(".Connect: already connected");
    service.ClientConnect(*this);
    service_ = &service;
    FitToService();
}

void TOsciClient::FitToService() {
    const TOsciDescription& d = service_->Description();
    settings_.IncrTime = d.IncrTime;
    settings_.MaxBufferSize = d.MaxBufSize;
    const TOsciVariableLookup& lookup = service_->VariableLookup();
    FitToController(settings_, d.ChanCount, d.TrigChanCount, lookup);
    FitToController(recording_, d.ChanCount, d.TrigChanCount, lookup);
    SetChannelCount(d.ChanCount);
    try {
        PrepareRecording();
    } catch (const std::exception& e) {
        // Settings a recording cannot use are refused when one is started; the view shows them.
        debuglog::LogWarning(name_ + ": " + e.what());
    }
}

void TOsciClient::Disconnect() {
    if (!service_) Raise(".Disconnect: not connected");
    service_->ClientDisconnect(*this);
    service_ = nullptr;
}

void TOsciClient::PrepareRecording() {
    if (service_) settings_.IncrTime = service_->Description().IncrTime;
    recording_.Assign(settings_);
    timing_ = scope::PrepareRecording(recording_);
    for (int i = 0; i < ChannelCount() && i < recording_.ChannelCount(); ++i)
        channels_[static_cast<size_t>(i)]->TakeChannel(recording_.Channel(i), timing_.sampleTime);
}

// --- recording -----------------------------------------------------------------------------

// Empty when a recording can start; else the message why not.
std::string TOsciClient::CheckRecording() {
    try {
        if (!service_->Online() || service_->State() == devices::TServiceState::Error ||
            service_->State() == devices::TServiceState::Stopping)
            throw Exception("Recording needs a controller: the device is not online");
        // A service that has not started yet checks the request once it runs (its controller
        // and its variables are known then).
        if (service_->State() != devices::TServiceState::Started) return {};
        PrepareRecording();
        CheckRecordable(recording_, timing_, service_->Description().ChanCount, service_->Description().TrigChanCount);
        return {};
    } catch (const std::exception& e) {
        return e.what();
    }
}

void TOsciClient::Refuse(const std::string& message) {
    // Nothing was sent: the user learns why, the caller that the recording did not start.
    debuglog::LogWarning(name_ + ": " + message);
    SetStatusText(message);
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, message, {platform::TMsgDlgButton::OK});
    RecordState(kRecordFailed);
}

bool TOsciClient::Request() {
    if (!service_) Raise(".Request: not connected");
    if (requested_) Raise(".Request: request already set");
    if (IsCurrent()) Raise(".Request: already current client");
    if (const std::string refused = CheckRecording(); !refused.empty()) {
        Refuse(refused);
        return false;
    }
    requested_ = true;
    run_state_ = kRunRunning;
    has_data_ = false;
    data_changed_ = false;
    signal_.SetState(false);
    SetStatusText("Waiting for oscilloscope service");
    if (task_.State() == runtime::TTaskState::Created || task_.State() == runtime::TTaskState::Terminated) task_.Start();
    service_->ClientRequested();
    return true;
}

void TOsciClient::Stop() {
    if (!IsCurrent()) return;
    run_state_ = kRunStopping;
    service_->continuous_run_ = false;
}

void TOsciClient::Abort() {
    if (IsCurrent()) {
        service_->RequestStop();
        return;
    }
    // Only a waiting request can be cancelled; an idle client has nothing to abort.
    if (!requested_) return;
    requested_ = false;  // the service must not take it any more
    run_state_ = kRunAborting;
    signal_.SetState(true);
    if (task_.State() == runtime::TTaskState::Created || task_.State() == runtime::TTaskState::Terminated) task_.Start();
}

void TOsciClient::Release() {
    if (!service_) Raise(".Request: not connected");
    if (!IsCurrent()) Raise(".Release: not current client");
    service_->ClientRelease(*this);
}

void TOsciClient::Work(runtime::TMxTask& task) {
    if (run_state_ == kRunAborting || IsCurrent()) {
        task.Terminate();
        Step();
        return;
    }
    if (!requested_) {
        // Nothing to wait for any more (the client was disconnected or its request dropped).
        task.Terminate();
        return;
    }
    task.WaitFor(signal_, runtime::kNoTimeout);
}

void TOsciClient::Step() {
    if (run_state_ == kRunAborting) {
        requested_ = false;
        run_state_ = kRunIdle;
        // Taken by the service before the abort was seen: it is let go at once.
        if (IsCurrent()) service_->ClientRelease(*this);
        signal_.SetState(false);
        SetStatusText("Ready");
        RecordState(kRecordFailed);
        return;
    }
    // Became current: checked again (a request made before the service ran was not), then the
    // service starts the recording with the prepare command.
    if (const std::string refused = CheckRecording(); !refused.empty()) {
        run_state_ = kRunIdle;
        service_->ClientRelease(*this);
        Refuse(refused);
        return;
    }
    TOsciService& service = *service_;
    service.stop_requested_ = false;
    service.sampling_seen_ = false;
    service.state_ = TOsciService::kPrepare;
    service.Wake();
    run_state_ = kRunRunning;
    RecordState(kRecordStarted);
}

// --- data ----------------------------------------------------------------------------------

void TOsciClient::LoadData(const script::TSLNamedCollection& saved) {
    const TLoadedOscilloscope loaded = ReadSavedOscilloscope(saved);
    std::vector<TChanData*> channels;
    for (auto& c : channels_) channels.push_back(c.get());
    // The file keeps no captions: they come from the variables service, or from these settings.
    const TGeneralSettings known(settings_);
    const TOsciVariableLookup* lookup = service_ ? &service_->VariableLookup() : nullptr;
    ApplyLoadedOscilloscope(loaded, {settings_, display_, channels, TimeAxisOffset, [this, &known, lookup] {
                                         TakeCaptions(settings_, known, lookup);
                                         PrepareRecording();
                                     }});
    has_data_ = true;
    data_changed_ = true;
}

}  // namespace tarvik::scope
