// The oscilloscope service's protocol: one step of its task per signal, the answers of the three
// scope patterns, the controller's events, the upload through the block reader and the end of a
// recording, successful or not.
#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/guarded_step.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "scope/chan_data.h"
#include "scope/osci_service.h"
#include "scope/scope_collection.h"
#include "talk/basic_talk_service.h"
#include "talk/block_transfer.h"
#include "talk/talk_actor.h"
#include "talk/talk_service.h"

namespace tarvik::scope {

namespace {

// Answer statuses that HandleCommandFailure turns into their own messages; any other nonzero
// status is shown with its number.
constexpr int kCommandSamplingSize = 164;
constexpr int kCommandPretrigger = 165;

void ShowError(const std::string& text) {
    // A modal error box with one OK button on the current UI.
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Error, text, {platform::TMsgDlgButton::OK});
}

}  // namespace

void TOsciService::Work(runtime::TMxTask& task) {
    // Cleared before the step, so a Wake inside Step (as kCreate or kChannelSize do) makes the
    // wait below return at once and the next step runs.
    signal_.SetState(false);
    // Any exception of a step goes to Fail, which during the start becomes FailStart.
    devices::GuardedStep([this] { Step(); }, [this](const std::string& message) { Fail(message); });
    task.WaitFor(signal_, runtime::kNoTimeout);
}

// Each call does at most one action: either sends one request, or changes state and wakes itself.
void TOsciService::Step() {
    // The answer of the outstanding request sets the signal again.
    if (request_pending_) return;
    const TOsciDescription& d = description_;
    switch (state_) {
        case kIdle: {
            // Requests made before the service runs wait for it.
            if (current_ || State() != devices::TServiceState::Started) return;
            // Requests are served in list order, one per step; the first requested client becomes
            // current, gets its signal and an OnActivate notification.
            for (auto& owned : clients_) {
                TOsciClient& client = *owned;
                if (!client.requested_) continue;
                current_ = &client;
                client.requested_ = false;
                client.signal_.SetState(true);
                client.OnActivate.Notify(client);
                return;
            }
            return;
        }
        // Its answer moves kPrepare on to kSetupReset in HandleAnswer.
        case kPrepare: return Send(TPattern::Control, osci_request::Prepare());
        case kCreate:
            CreateTalkObjects();
            state_ = kDescribe;
            Wake();
            return;
        case kDescribe: return Send(TPattern::Query, osci_request::Describe());
        // Reached once the SetupInit answer arrives; the start ends here, and the wake lets the
        // idle step serve requests made meanwhile.
        case kRunning:
            state_ = kIdle;
            start_running_ = false;
            RefitClients();
            SetState(devices::TServiceState::Started);
            Wake();
            return;
        case kStopSampling: return Send(TPattern::Control, osci_request::StopSampling());
        case kSetupInit:
            // The state changes after Send, so sent_state_ still holds kSetupInit and the answer
            // falls to the default case of HandleAnswer.
            Send(TPattern::Setup, osci_request::SetupInit());
            state_ = kRunning;
            return;
        case kStatus: return Send(TPattern::Query, osci_request::Status());
        case kChannelAddress:
            // counter_ is 0 after the status answer and is raised before the request: with
            // ChanCount 2, the first step asks for channel 0 with counter 1 and the second for
            // channel 1 with counter 2, after whose answer kBufferStart follows.
            ++counter_;
            return Send(TPattern::Query, osci_request::ChannelAddress(counter_ - 1));
        case kBufferStart:
            counter_ = 0;
            return Send(TPattern::Query, osci_request::BufferStart());
        case kTriggerIndex:
            counter_ = 0;
            return Send(TPattern::Query, osci_request::TriggerIndex());
        case kSampleCount:
            counter_ = 0;
            return Send(TPattern::Query, osci_request::SampleCount());
        default: break;
    }
    // The recording states need the current client; one removed meanwhile ends the recording.
    if (!current_) return EndRecording(kRecordFailed);
    const TGeneralSettings& rec = current_->Recording();
    switch (state_) {
        case kSetupReset:
            Send(TPattern::Setup, osci_request::SetupReset());
            state_ = kTiming;
            return;
        case kTiming:
            Send(TPattern::Setup, osci_request::Timing(current_->Timing().timeDivider, current_->Timing().triggerOffset));
            state_ = kSamples;
            return;
        case kSamples:
            Send(TPattern::Setup, osci_request::Samples(rec.NrOfSamples));
            state_ = kTriggerMode;
            return;
        case kTriggerMode:
            Send(TPattern::Setup, osci_request::TriggerMode(rec.TrigCond));
            continuous_run_ = rec.AcqMode == TAcqMode::Continuous;
            counter_ = 0;
            // With no trigger condition, or a controller without trigger channels, the trigger
            // setup is skipped.
            if (rec.TrigCond == TTrigCond::None || d.TrigChanCount <= 0) {
                state_ = kChannelSize;
            } else {
                state_ = kTriggerSetup;
                current_->SetStatusText("Waiting for trigger");
            }
            return;
        case kTriggerSetup:
            // One request per trigger channel: with TrigChanCount 2, counter 1 sends channel 0 and
            // counter 2 sends channel 1, then moves to kChannelSize with the counter reset.
            ++counter_;
            Send(TPattern::Setup, osci_request::TriggerSetup(counter_ - 1, rec.Trigger(counter_ - 1)));
            if (counter_ >= d.TrigChanCount) {
                state_ = kChannelSize;
                counter_ = 0;
            }
            return;
        case kChannelSize: {
            // counter_ runs 1..ChanCount; with ChanCount 2, channel 0 on and channel 1 off, the
            // requests are size 0, source 0, size 1, and then counter 3 moves to kArm without a
            // request.
            ++counter_;
            if (counter_ > d.ChanCount) {
                counter_ = 0;
                state_ = kArm;
                Wake();
                return;
            }
            const TChannelSettings& channel = rec.Channel(counter_ - 1);
            Send(TPattern::Setup, osci_request::ChannelSize(counter_ - 1, channel));
            state_ = channel.ChannelOn ? kChannelSource : kChannelSize;
            return;
        }
        case kChannelSource:
            Send(TPattern::Setup, osci_request::ChannelSource(counter_ - 1, rec.Channel(counter_ - 1)));
            state_ = kChannelSize;
            return;
        case kArm:
            Send(TPattern::Control, osci_request::Arm());
            // The state stays kArm; its answer moves to idle unless a sampling-ended event changed
            // the state first.
            counter_ = 0;
            return;
        case kUpload:
            // The same counting as kChannelSize: channels that are off are skipped with a wake,
            // and after the last channel Finish runs.
            ++counter_;
            if (counter_ > d.ChanCount) return Finish();
            if (rec.Channel(counter_ - 1).ChannelOn) {
                current_->SetStatusText(Format("Read data channel %d", counter_));
                ReadChannel(counter_ - 1);
            } else {
                Wake();
            }
            return;
        // The thrown exception reaches Fail through the guarded step.
        default: throw Exception(Format("%s: unknown protocol state %d", ClassName(), state_));
    }
}

// --- requests and answers ------------------------------------------------------------------

talk::TCustomPattern& TOsciService::PatternFor(TPattern pattern) {
    switch (pattern) {
        case TPattern::Query: return patterns_->Query();
        case TPattern::Setup: return patterns_->Setup();
        case TPattern::Control: break;
    }
    return patterns_->Control();
}

void TOsciService::Send(TPattern pattern, const std::string& bytes) {
    // Fails when the Talk objects were dropped; sent_pattern_ and sent_state_ tell HandleAnswer
    // which request this answer belongs to.
    if (!actor_ || !patterns_) throw Exception(Format("%s.ReadBlockData: service not exists", ClassName()));
    actor_->Clear();
    PatternFor(pattern).Add(*actor_, bytes, state_);
    sent_pattern_ = pattern;
    sent_state_ = state_;
    // Blocks Step until Answered clears it.
    request_pending_ = true;
    actor_->Execute();
}

void TOsciService::Answered() {
    // Cleared first, so the step woken below can send again even when handling the answer throws.
    request_pending_ = false;
    uint8_t status = 0;
    std::string data;
    devices::GuardedStep(
        [&] {
            actor_->Reset();
            status = actor_->Status();
            if (status == 0) data = PatternFor(sent_pattern_).Result(*actor_);
            HandleAnswer(status, data);
            // After each answer, once the start is over, a pending stop overrides the state the
            // answer chose; the answer of the stop itself clears stop_requested_, so it is not
            // repeated.
            if (stop_requested_ && !start_running_) state_ = kStopSampling;
        },
        [this](const std::string& message) { Fail(message); });
    Wake();
}

void TOsciService::HandleAnswer(uint8_t status, const std::string& data) {
    if (sent_pattern_ == TPattern::Query) {
        // A failed query throws, which ends in Fail; a failed setup or control command goes to
        // HandleCommandFailure.
        if (status != 0) throw Exception(Format("Actor Result = %d", status));
        return HandleQueryAnswer(data);
    }
    if (status != 0) return HandleCommandFailure(status);
    switch (sent_state_) {
        case kPrepare:
            // Only when no event moved the state on meanwhile.
            if (state_ == kPrepare) state_ = kSetupReset;
            return;
        case kStopSampling:
            stop_requested_ = false;
            state_ = current_ ? kStatus : kIdle;
            return;
        case kArm:
            // A "sampling ended" event may have overtaken the answer: it wins.
            if (state_ == kArm) state_ = kIdle;
            return;
        default: return;  // the states that moved on when their command was sent
    }
}

void TOsciService::HandleCommandFailure(uint8_t status) {
    const std::string text = status == kCommandSamplingSize ? "Error: Sampling size too large."
                             : status == kCommandPretrigger ? "Error: Pretrigger value too large."
                                                            : Format("Error: Actor result = %d", status);
    // During the start a refused command fails the start.
    if (start_running_) return FailStart("couldn't start oscilloscope service: " + text);
    debuglog::LogWarning(text);
    if (current_) current_->SetStatusText(text);
    ShowError(text);
    // Handled as the answer of a stop: the status query then ends the recording.
    stop_requested_ = false;
    state_ = current_ ? kStatus : kIdle;
    counter_ = 0;
}

void TOsciService::HandleQueryAnswer(const std::string& data) {
    switch (sent_state_) {
        case kDescribe: {
            const talk::TBasicTalkService* talk = Talk();
            // The address size comes from the Talk service's geometry, or is 3 when none is found.
            const TOsciDescription d = ParseDescription(data, talk ? talk->Geometry().AddrSize : 3);
            if (d.ChanCount > kMaxScopeChannels || d.TrigChanCount > kMaxScopeChannels)
                throw Exception(Format("The oscilloscope has more than %d channels or trigger channels", kMaxScopeChannels));
            description_ = d;
            // The first description of a device without oscilloscopes adds one named "Default".
            if (clients_.empty()) AddDefaultClient("Default");
            state_ = kSetupInit;
            return;
        }
        case kStatus: {
            const uint32_t status = AnswerNumber(data, 0, 2);
            // Only bit 0 set with bit 1 clear, after a sampling-started event since the last
            // status query, leads to an upload: status 1 uploads, while 3 or 0 ends the recording
            // failed.
            if ((status & 2) != 0 || (status & 1) == 0 || !sampling_seen_) {
                debuglog::LogWarning(Format("%s: no recording to upload (status %d)", ClassName(), status));
                return EndRecording(kRecordFailed);
            }
            state_ = kChannelAddress;
            sampling_seen_ = false;
            counter_ = 0;
            return;
        }
        case kChannelAddress: {
            // The address is AddrRes bytes wide; it is stored only for a channel index the client
            // has.
            const uint32_t address = AnswerNumber(data, 0, static_cast<size_t>(description_.AddrRes));
            if (current_ && counter_ >= 1 && counter_ <= current_->ChannelCount())
                current_->Channel(counter_ - 1).DataAddr = static_cast<int32_t>(address);
            if (counter_ >= description_.ChanCount) state_ = kBufferStart;
            return;
        }
        case kBufferStart:
            buffer_start_ = static_cast<int32_t>(AnswerNumber(data, 0, 2));
            state_ = kTriggerIndex;
            return;
        case kTriggerIndex: {
            int32_t index = static_cast<int32_t>(AnswerNumber(data, 0, 2));
            // Read as a signed 16-bit value: 0xFFFE becomes -2, which gives a time axis offset of
            // 2 times the sample time.
            if (index > 0x7FFF) index -= 0x10000;
            trigger_index_ = index;
            if (current_) current_->TimeAxisOffset = -index * current_->Timing().sampleTime;
            state_ = kSampleCount;
            return;
        }
        case kSampleCount:
            sample_count_ = static_cast<int32_t>(AnswerNumber(data, 0, 2));
            // One update is opened for the whole upload; Finish or EndRecording closes it.
            if (!update_open_) {
                update_open_ = true;
                provider_.BeginUpdate();
            }
            // The channels are overwritten from here on: until every one is read they hold no
            // complete recording.
            if (current_) current_->has_data_ = false;
            state_ = kUpload;
            counter_ = 0;
            return;
        default: return;
    }
}

// --- events --------------------------------------------------------------------------------

void TOsciService::HandleEvent(const std::string& frame) {
    if (frame.size() < 2) {
        debuglog::LogWarning(Format("%s: event frame too short", ClassName()));
        return;
    }
    // The event code is the frame's second byte.
    const uint8_t code = static_cast<uint8_t>(frame[1]);
    switch (code) {
        case kEventSamplingStarted:
            sampling_seen_ = true;
            if (current_) current_->SetStatusText("Sampling started");
            return;
        case kEventSamplingEnded: {
            if (!current_) return;
            current_->SetStatusText("Sampling end");
            const TGeneralSettings& rec = current_->Recording();
            // A single run, or a continuous one that shows its results, uploads via the status
            // query; a continuous run without results is re-armed, unless a stop is pending.
            if (!continuous_run_ || rec.ShowResult) {
                state_ = kStatus;
            } else if (!stop_requested_) {
                state_ = kArm;
                if (rec.TrigCond != TTrigCond::None) current_->SetStatusText("Waiting for trigger");
            }
            Wake();
            return;
        }
        case kEventPeriod: {
            // Needs 7 bytes; the period is the 4 bytes from offset 3, in nanoseconds: 1000 gives
            // an IncrTime of 1e-6 s, and 0 is ignored.
            if (frame.size() < 7) {
                debuglog::LogWarning(Format("%s: period event too short", ClassName()));
                return;
            }
            const uint32_t ns = AnswerNumber(frame, 3, 4);
            if (ns > 0) description_.IncrTime = ns * 1e-9;
            return;
        }
        default: debuglog::LogWarning(Format("%s: unknown event %d ignored", ClassName(), code));
    }
}

// --- upload --------------------------------------------------------------------------------

void TOsciService::ReadChannel(int channel) {
    talk::TBasicTalkService* talk = reader_ ? Talk() : nullptr;
    if (!talk) throw Exception(Format("%s.ReadBlockData: service not exists", ClassName()));
    const TChannelSettings& settings = current_->Recording().Channel(channel);
    // The size follows from the channel's variable size, the number of samples and the
    // controller's data size; the address is the one the kChannelAddress answer stored.
    const uint32_t size = UploadByteCount(settings.VarSize, current_->Recording().NrOfSamples, talk->Geometry().DataSize);
    reader_->Put(*talk, static_cast<uint32_t>(current_->Channel(channel).DataAddr), size);
    reader_->OnDone = [this, channel, size](talk::TBlockReader&) { ChannelRead(channel, size); };
    // Step waits until ChannelRead clears this.
    request_pending_ = true;
    reader_->Execute();
}

void TOsciService::ChannelRead(int channel, uint32_t size) {
    request_pending_ = false;
    devices::GuardedStep(
        [&] {
            if (reader_->ErrorStatus() != 0)
                throw Exception(Format("%s.BlockReader: Result = %d", ClassName(), reader_->ErrorStatus()));
            // A client removed meanwhile gets nothing, and the next step ends the recording.
            if (!current_) return;
            const std::string bytes = reader_->ReadString(size);
            TChanData& data = current_->Channel(channel);
            const TGeneralSettings& rec = current_->Recording();
            // The bytes are placed using the buffer start and sample count read before the upload.
            StoreSamples(data, bytes, rec.Channel(channel).VarSize, rec.NrOfSamples, buffer_start_, sample_count_);
            data.FirstSampleTime = current_->TimeAxisOffset;
        },
        [this](const std::string& message) { Fail(message); });
    Wake();
}

void TOsciService::Finish() {
    TOsciClient& client = *current_;
    client.has_data_ = true;
    client.data_changed_ = true;
    // A single run, or a continuous one with a stop pending, ends here; otherwise the client is
    // told data is ready and the oscilloscope is re-armed.
    const bool ends = !continuous_run_ || stop_requested_;
    if (ends) client.run_state_ = kRunIdle;
    client.RecordState(kRecordDataReady);
    if (ends) {
        state_ = kIdle;
        counter_ = 0;
        // The client is released only if it is still current after it was told.
        if (current_ == &client) {
            client.SetStatusText("Ready");
            ClientRelease(client);
        }
    } else {
        state_ = kArm;
        counter_ = 0;
        client.SetStatusText("Waiting for trigger");
        Wake();
    }
    // Closed last, after the client has the new data and its record state.
    if (update_open_) {
        update_open_ = false;
        provider_.EndOfUpdate();
    }
}

// --- failures ------------------------------------------------------------------------------

void TOsciService::Fail(const std::string& text) {
    // During the start, any failure fails the start instead of a recording.
    if (start_running_) return FailStart("couldn't start oscilloscope service: " + text);
    if (current_) current_->SetStatusText(text);
    ShowError(text);
    EndRecording(kRecordFailed);
}

void TOsciService::DiscardUpload(TOsciClient& client) {
    // Every channel is emptied, not only those read so far.
    for (int c = 0; c < client.ChannelCount(); ++c) client.Channel(c).SetValueCount(0);
    client.has_data_ = false;
    const std::string text = "Upload failed: the incomplete recording was discarded";
    debuglog::LogWarning(Format("%s: %s", client.Name(), text));
    client.SetStatusText(text);
}

void TOsciService::EndRecording(int record_state) {
    if (TOsciClient* client = current_) {
        // An open update means the upload stopped partway, so its partial channels are discarded.
        if (update_open_) DiscardUpload(*client);
        client->run_state_ = kRunIdle;
        client->RecordState(record_state);
        if (current_ == client) ClientRelease(*client);
    }
    if (update_open_) {
        update_open_ = false;
        provider_.EndOfUpdate();
    }
    stop_requested_ = false;
    continuous_run_ = false;
    state_ = kIdle;
    counter_ = 0;
    // The wake lets the idle step pick the next requested client.
    Wake();
}

}  // namespace tarvik::scope
