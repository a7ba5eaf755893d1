// The native object of the "OsciService" script class.
#include "scriptclasses/osci_script_object.h"

#include <algorithm>

#include "devices/device.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "scope/chan_data.h"
#include "scope/fitting.h"
#include "scope/osci_client.h"
#include "scope/osci_file.h"
#include "scope/osci_file_client.h"
#include "scope/osci_service.h"
#include "script/builtins/builtin_support.h"
#include "script/objects/array.h"
#include "scriptclasses/device_environment.h"
#include "scriptclasses/member_methods.h"
#include "scriptclasses/service_start_wait.h"

namespace tarvik::scriptclasses {

using script::TContextInterface;

namespace {

// Wait-data values marking re-entry after the WaitDone or Record wait, or after Connect's wait; 0
// means a fresh call.
constexpr int32_t kWaitDonePhase = 1;
constexpr int32_t kConnectPhase = 2;

void PushObject(TContextInterface& c, script::TSLObject* obj) { c.Context().OperandStack().Push(obj); }

}  // namespace

// The constructor pops nothing, so the class takes no creation operands.
TOsciScriptObject::TOsciScriptObject(TContextInterface&) {}

TOsciScriptObject::~TOsciScriptObject() = default;

script::TScriptClass& OsciScriptClass() {
    using T = TOsciScriptObject;
    // Entry order is the method index that scripts use; an index past the end does nothing under
    // the default TUnknownMethod::Ignore.
    static const TScriptMethod<T> kMethods[] = {
        {"Connect", CallMember<T, &T::Connect>},
        {"GetSettings", CallMember<T, &T::GetSettings>},
        {"SetSettings", CallMember<T, &T::SetSettings>},
        {"Start", CallMember<T, &T::Start>},
        {"Stop", CallMember<T, &T::Stop>},
        {"Abort", CallMember<T, &T::Abort>},
        {"WaitDone", CallMember<T, &T::WaitDone>},
        {"Record", CallMember<T, &T::Record>},
        {"GetStatusText", CallMember<T, &T::GetStatusText>},
        {"GetValues", CallMember<T, &T::GetValues>},
        {"GetTimeAxis", CallMember<T, &T::GetTimeAxis>},
        {"ExportCSV", CallMember<T, &T::ExportCSV>},
        {"SaveFile", CallMember<T, &T::SaveFile>},
        {"LoadFile", CallMember<T, &T::LoadFile>},
    };
    // Created once on first use and never deleted.
    static auto* cls = new TNativeScriptClass<T>("TOsciScriptClass", kMethods, CreateFromOperands<T>);
    return *cls;
}

scope::TOsciService& TOsciScriptObject::Service() const {
    // Looked up by device name on each call; device_ is empty until Connect succeeds.
    return ScriptDeviceService<scope::TOsciService>(device_, "OsciService");
}

scope::TOsciClient& TOsciScriptObject::Client(const char* method) const {
    if (device_.empty()) throw Exception(Format("%s.%s: not connected", kClassName, method));
    scope::TOsciService& service = Service();
    // The client is found by name on every call rather than kept, so a client the service no
    // longer holds fails with "not found".
    const int index = service.IndexOfClient(name_);
    if (index < 0) throw Exception(Format("%s.%s: oscilloscope '%s' not found", kClassName, method, name_));
    return service.Client(index);
}

void TOsciScriptObject::Watch(scope::TOsciClient& client) {
    // If already subscribed to this client's event, there is nothing to do; otherwise the
    // assignment replaces the subscription to an earlier client.
    if (record_watch_.Follows(client.OnRecordState.Owner())) return;
    record_watch_ = client.OnRecordState.Subscribe([this](int state) {
        // Only the two end states are kept; any other state change leaves final_state_ and the
        // wait alone.
        if (state != scope::kRecordFailed && state != scope::kRecordDataReady) return;
        final_state_ = state;
        wait_.Continue();
    });
}

void TOsciScriptObject::CheckIdle(const scope::TOsciClient& client, const char* method) const {
    // Idle means both not running and no request pending.
    if (client.RunState() != scope::kRunIdle || client.Requested())
        throw Exception(Format("%s.%s: recording in progress", kClassName, method));
}

// Operands: device name, oscilloscope name. Waits while the device's oscilloscope service starts.
void TOsciScriptObject::Connect(TContextInterface& c) {
    // Re-entered after a device change. The names were popped on the first entry and are still in
    // connecting_device_ and connecting_name_.
    if (c.GetWaitData() == kConnectPhase) {
        wait_.Forget();
        start_watch_.Reset();
        c.SetWaitData(0);
    } else {
        // The name was pushed last, so it is popped first.
        const std::string name = c.PopString();
        const std::string device = c.PopString();
        record_watch_.Reset();  // the oscilloscope connected before
        final_state_ = -1;
        wait_.Forget();
        // Until the service is ready, every other method fails with "not connected".
        device_.clear();
        connecting_device_ = device;
        connecting_name_ = name;
    }
    scope::TOsciService& service = ScriptDeviceService<scope::TOsciService>(connecting_device_, "OsciService");
    if (!ServiceReadyForConnect(service, kClassName, "oscilloscope service", connecting_device_)) {
        WaitForDeviceChange(c, wait_, start_watch_, kConnectPhase);
        return;
    }
    // Adds a client when none has this name; name_ takes the client's own name, which later
    // lookups use.
    scope::TOsciClient& client = service.FindOrAddClient(connecting_name_);
    final_state_ = -1;
    device_ = connecting_device_;
    name_ = client.Name();
    Watch(client);
}

void TOsciScriptObject::GetSettings(TContextInterface& c) {
    const scope::TOsciClient& client = Client("GetSettings");
    const auto d = script::New<script::TSLDictionary>();
    d->AddObject("GeneralSettings", client.Settings().Write().get());
    const auto display = script::New<script::TSLDictionary>();
    client.Display().WriteTo(*display);
    d->AddObject("DisplaySettings", display.get());
    PushObject(c, d.get());
}

// Assigned as a file's settings are, without data; then fitted to the controller and resolved in
// its variables as at Connect. A failure leaves the settings as they were.
void TOsciScriptObject::SetSettings(TContextInterface& c) {
    // Popped before the connection and idle checks, so the operand is consumed even when those
    // checks fail.
    const script::Ref<script::TSLDictionary> d = script::builtins::PopAs<script::TSLDictionary>(c.Context());
    scope::TOsciClient& client = Client("SetSettings");
    CheckIdle(client, "SetSettings");
    // Read from the dictionary before anything changes, so a failure here leaves the client
    // untouched.
    const scope::TLoadedOscilloscope loaded = scope::ReadSavedOscilloscope(*d);
    scope::TOsciService& service = Service();
    // Copies kept for the rollback in the catch below.
    const scope::TGeneralSettings old_settings(client.Settings());
    const scope::TDisplaySettings old_display = client.Display();
    try {
        if (loaded.settings) {
            // What the controller tells and a file cannot: its base period and buffer size.
            const double incr_time = client.Settings().IncrTime;
            const int32_t max_buffer = client.Settings().MaxBufferSize;
            client.Settings().Assign(*loaded.settings);
            client.Settings().IncrTime = incr_time;
            client.Settings().MaxBufferSize = max_buffer;
        }
        if (loaded.display) client.Display().Assign(*loaded.display);
        // Captions a dictionary does not carry stay with the variables they belong to.
        scope::TakeCaptions(client.Settings(), old_settings, nullptr);
        const scope::TOsciDescription& desc = service.Description();
        // Fitted against the service's channel counts and variables, for both the settings and the
        // recording.
        scope::FitToController(client.Settings(), desc.ChanCount, desc.TrigChanCount, service.VariableLookup());
        scope::FitToController(client.Recording(), desc.ChanCount, desc.TrigChanCount, service.VariableLookup());
        client.PrepareRecording();
    } catch (...) {
        // Any failure restores both the settings and the display, prepares the recording again to
        // match, and rethrows to the script.
        client.Settings().Assign(old_settings);
        client.Display().Assign(old_display);
        client.PrepareRecording();
        throw;
    }
}

void TOsciScriptObject::StartRecording(scope::TOsciClient& client) {
    // The subscription is made and final_state_ cleared before Request, so an end state raised
    // during Request itself is caught rather than lost or overwritten.
    Watch(client);
    final_state_ = -1;
    // Settings that cannot be recorded are shown and end the recording at once (state 1).
    client.Request();
}

void TOsciScriptObject::Start(TContextInterface&) { StartRecording(Client("Start")); }

void TOsciScriptObject::Stop(TContextInterface&) { Client("Stop").Stop(); }

void TOsciScriptObject::Abort(TContextInterface&) { Client("Abort").Abort(); }

void TOsciScriptObject::PushFinalState(TContextInterface& c) {
    // Read and reset, so each end state answers one wait; -1 (no end seen) answers 0, a time-out.
    const int state = final_state_;
    final_state_ = -1;
    c.PushInteger(state < 0 ? 0 : state);
}

bool TOsciScriptObject::ResumeWaitDone(TContextInterface& c) {
    // Only a re-entry after this object's WaitDone or Record wait passes here; a fresh call goes
    // on to pop its operand.
    if (c.GetWaitData() != kWaitDonePhase) return false;
    wait_.Forget();
    c.SetWaitData(0);
    PushFinalState(c);
    return true;
}

void TOsciScriptObject::BeginWaitDone(TContextInterface& c, scope::TOsciClient& client, int64_t ms) {
    // Already ended, or nothing to wait for: answered at once.
    if (final_state_ >= 0 || (client.RunState() == scope::kRunIdle && !client.Requested())) {
        PushFinalState(c);
        return;
    }
    // Negative times become 0, and times past kWaitForever are cut down to it.
    const auto limit = static_cast<int32_t>(std::clamp<int64_t>(ms, 0, kWaitForever));
    wait_.Begin(c, [] {}, kWaitDonePhase, limit);
}

// Operand: ms. Answers 2 (data ready), 1 (aborted or failed) or 0 (time-out).
void TOsciScriptObject::WaitDone(TContextInterface& c) {
    // Checked before popping, because on re-entry the operand was already consumed.
    if (ResumeWaitDone(c)) return;
    const int64_t ms = c.PopInteger();
    scope::TOsciClient& client = Client("WaitDone");
    // Makes sure the end of a recording on this client reaches final_state_ before the wait
    // begins.
    Watch(client);
    BeginWaitDone(c, client, ms);
}

// Operand: ms. Start, then WaitDone.
void TOsciScriptObject::Record(TContextInterface& c) {
    if (ResumeWaitDone(c)) return;
    const int64_t ms = c.PopInteger();
    scope::TOsciClient& client = Client("Record");
    // Starts without the idle check that SetSettings makes.
    StartRecording(client);
    BeginWaitDone(c, client, ms);
}

void TOsciScriptObject::GetStatusText(TContextInterface& c) { c.PushString(Client("GetStatusText").StatusText()); }

// Operand: channel index. The scaled values of its last recording (or loaded data).
void TOsciScriptObject::GetValues(TContextInterface& c) {
    const int64_t channel = c.PopInteger();
    const scope::TOsciClient& client = Client("GetValues");
    // With 4 channels, channel 4 fails here with the class's message.
    if (channel < 0 || channel >= client.ChannelCount())
        throw Exception(
            Format("%s.GetValues: channel (%d) out of bounds (%d)", kClassName, channel, client.ChannelCount()));
    // The array of the channel's scaled values is the result.
    PushObject(c, scope::ScaledValueArray(client.Channel(static_cast<int>(channel))).get());
}

// Results: the time of the first sample (relative to the trigger), the sample time; seconds.
void TOsciScriptObject::GetTimeAxis(TContextInterface& c) {
    const scope::TOsciClient& client = Client("GetTimeAxis");
    // The offset is pushed first, then the sample time, both as reals.
    c.PushReal(client.TimeAxisOffset);
    // Without channels, the sample time comes from the client's timing settings instead of channel
    // 0.
    c.PushReal(client.ChannelCount() > 0 ? client.Channel(0).SampleTime : client.Timing().sampleTime);
}

void TOsciScriptObject::ExportCSV(TContextInterface& c) {
    // The path is popped before the connection check, so it is consumed even when the call fails.
    const std::string path = c.PopString();
    scope::ExportClientCsv(Client("ExportCSV"), path);
}

void TOsciScriptObject::SaveFile(TContextInterface& c) {
    const std::string path = c.PopString();
    scope::SaveClientFile(Client("SaveFile"), path);
}

void TOsciScriptObject::LoadFile(TContextInterface& c) {
    const std::string path = c.PopString();
    scope::LoadClientFile(Client("LoadFile"), path);
}

}  // namespace tarvik::scriptclasses
