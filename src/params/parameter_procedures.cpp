// The parameter service's procedures: the client protocol, and the read and write procedure that
// handles its work list one parameter at a time, online through the service's one Talk actor,
// offline on the local values.
#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "modules/firmware_status.h"
#include "params/parameter_service.h"
#include "params/parameter_values.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_actor.h"
#include "talk/talk_patterns.h"
#include "units/unit_manager.h"

namespace tarvik::params {

namespace {

// The parameter's UPID as the log lines write it.
std::string Named(const TParameter& parameter) {
    // UPIDText renders the UPID; every log and failure message starts with this prefix.
    return "parameter " + UPIDText(parameter.UPID(), true) + ": ";
}


}  // namespace

void TParameterService::CheckClient(devices::TServiceClient* client, const char* operation) const {
    // A null client is rejected as well as any client the provider does not currently serve.
    if (!client || client != provider_.CurrentClient())
        throw Exception(Format("%s.%s: caller isn't the current client", ClassName(), operation));
}

void TParameterService::CheckState(TParameterProcedure state, const char* operation) const {
    if (procedure_ != state) throw Exception(Format("%s.%s: not allowed in current state", ClassName(), operation));
}

// Every queued parameter loses its pending mark, so a later Prepare can queue it again; the cursor
// goes back to the start.
void TParameterService::ClearWork(uint32_t pending_flag) {
    for (TParameter* p : work_) p->ClearFlags(pending_flag);
    work_.clear();
    index_ = 0;
}

void TParameterService::PrepareUpdate(devices::TServiceClient* client) {
    CheckClient(client, "PrepareUpdate");
    CheckState(TParameterProcedure::Idle, "PrepareUpdate");
    ClearWork(kFlagUpdatePending);
    failures_.clear();
    // Failures from the previous procedure are dropped here, so FailureOf and FailedReads only
    // report the latest one.
    procedure_ = TParameterProcedure::Update;
}

void TParameterService::ParameterUpdate(devices::TServiceClient* client, TParameter& parameter) {
    CheckClient(client, "ParameterUpdate");
    CheckState(TParameterProcedure::Update, "ParameterUpdate");
    // Valid values need no read, and the pending flag keeps a parameter from being queued twice.
    if (parameter.IsValid() || parameter.TestFlags(kFlagUpdatePending)) return;
    parameter.SetFlags(kFlagUpdatePending);
    work_.push_back(&parameter);
}

void TParameterService::ExecuteUpdate(devices::TServiceClient* client) {
    CheckClient(client, "ExecuteUpdate");
    CheckState(TParameterProcedure::Update, "ExecuteUpdate");
    // Every Execute restarts the cursor and the change collection before RunProcedure walks the
    // list.
    index_ = 0;
    changed_ = false;
    RunProcedure();
}

void TParameterService::DiscardUpdate(devices::TServiceClient* client) {
    CheckClient(client, "DiscardUpdate");
    CheckState(TParameterProcedure::Update, "DiscardUpdate");
    ClearWork(kFlagUpdatePending);
    // Discarding returns to Idle without notifying the client, unlike the end of an executed
    // procedure.
    procedure_ = TParameterProcedure::Idle;
}

void TParameterService::PrepareModify(devices::TServiceClient* client) {
    CheckClient(client, "PrepareModify");
    CheckState(TParameterProcedure::Idle, "PrepareModify");
    debuglog::LogInfo("PrepareModify");
    ClearWork(kFlagModifyPending);
    failures_.clear();
    procedure_ = TParameterProcedure::Modify;
}

void TParameterService::ParameterModify(devices::TServiceClient* client, TParameter& parameter) {
    CheckClient(client, "ParameterModify");
    CheckState(TParameterProcedure::Modify, "ParameterModify");
    // Modify has no validity check: each parameter asked for is queued exactly once, whatever its
    // state.
    if (parameter.TestFlags(kFlagModifyPending)) return;
    parameter.SetFlags(kFlagModifyPending);
    work_.push_back(&parameter);
}

void TParameterService::ExecuteModify(devices::TServiceClient* client) {
    CheckClient(client, "ExecuteModify");
    CheckState(TParameterProcedure::Modify, "ExecuteModify");
    debuglog::LogInfo("ExecuteModify");
    index_ = 0;
    changed_ = false;
    RunProcedure();
}

void TParameterService::DiscardModify(devices::TServiceClient* client) {
    CheckClient(client, "DiscardModify");
    CheckState(TParameterProcedure::Modify, "DiscardModify");
    ClearWork(kFlagModifyPending);
    procedure_ = TParameterProcedure::Idle;
}

void TParameterService::PrepareSave(devices::TServiceClient* client) {
    CheckClient(client, "PrepareSave");
    CheckState(TParameterProcedure::Idle, "PrepareSave");
    debuglog::LogInfo("PrepareSave");
    procedure_ = TParameterProcedure::Save;
}

void TParameterService::ExecuteSave(devices::TServiceClient* client) {
    CheckClient(client, "ExecuteSave");
    CheckState(TParameterProcedure::Save, "ExecuteSave");
    debuglog::LogInfo("ExecuteSave");
    // Save queues no work; executing it just returns to Idle and notifies the client at once.
    procedure_ = TParameterProcedure::Idle;
    provider_.NotifyCurrentClient(this);
}

void TParameterService::ParameterInvalidate(devices::TServiceClient* client, TParameter& parameter) {
    CheckClient(client, "ParameterInvalidate");
    // No state check: invalidation is allowed at any time, and a cleared valid flag makes the next
    // ParameterUpdate queue the parameter.
    parameter.ClearFlags(kFlagValid);
}

void TParameterService::LoadPreloadParameters() {
    // No client is checked; this runs the start-up read of every parameter the service holds.
    CheckState(TParameterProcedure::Idle, "LoadPreloadParameters");
    ClearWork(kFlagUpdatePending);
    failures_.clear();
    // Reset so that CheckStartReads compares failures with this run's reads only.
    reads_sent_ = 0;
    procedure_ = TParameterProcedure::Update;
    ForEachParameter([this](TParameter& p, bool&) {
        p.SetFlags(kFlagUpdatePending);
        work_.push_back(&p);
    });
    index_ = 0;
    changed_ = false;
    RunProcedure();
}

void TParameterService::RunProcedure() {
    // Each pass handles one parameter; a true result means a request is on the wire and
    // RequestDone will advance the cursor and call back in.
    while (procedure_ == TParameterProcedure::Update || procedure_ == TParameterProcedure::Modify) {
        if (index_ >= work_.size()) return FinishProcedure();
        TParameter& p = *work_[index_];
        bool waits = false;
        try {
            waits = HandleParameter(p);
        } catch (const std::exception& e) {
            // One parameter's fault ends nothing but its own handling.
            debuglog::LogError(Named(p) + e.what());
            // Both pending flags are cleared since either procedure may be running.
            p.ClearFlags(kFlagUpdatePending | kFlagModifyPending);
            waits = false;
        }
        if (waits) return;
        // StopAtBlockedWrite has already cleared the list and reset the cursor, so advancing it
        // here would be wrong.
        if (procedure_ == TParameterProcedure::Idle) return;  // ended at a blocked write
        ++index_;
    }
}

bool TParameterService::HandleParameter(TParameter& parameter) {
    const uint32_t pending =
        procedure_ == TParameterProcedure::Update ? kFlagUpdatePending : kFlagModifyPending;
    // Only UPIDs 0..kMaxWireUPID can travel to the controller.
    const bool on_wire = parameter.UPID() >= 0 && parameter.UPID() <= kMaxWireUPID;
    // Directories, the root and the members of a group hold no value of their own: they send
    // nothing and take no default (a member's Update and Modify reach its group instead). UPIDs
    // above 65534 are the program's own: never sent, never reset to a default, but a local write
    // keeps their value.
    const bool local_write = !Online() && procedure_ == TParameterProcedure::Modify;
    // Such parameters are marked done and skipped without any failure being recorded.
    if (!parameter.HasUPID() || ValueKindOf(parameter) == TValueKind::None || (!on_wire && !local_write)) {
        parameter.ClearFlags(pending);
        return false;
    }
    if (!Online()) {
        HandleOffline(parameter);
        return false;
    }
    // Every remaining parameter is recorded as a failure, so callers see why nothing was read or
    // written.
    if (!actor_ || !read_pattern_ || !write_pattern_) {
        // Stopped: the controller is out of reach; nothing is sent and nothing is made up.
        parameter.ClearFlags(pending);
        AddFailure(parameter, procedure_ == TParameterProcedure::Modify, 0, "the parameter service is not started");
        return false;
    }
    return HandleOnline(parameter);
}

bool TParameterService::HandleOnline(TParameter& parameter) {
    // RequestRead and RequestWrite reach SendRequest through QueueRead or QueueWrite, which sets
    // this flag when a request actually went out.
    request_sent_ = false;
    if (procedure_ == TParameterProcedure::Update) {
        parameter.RequestRead();
    } else {
        // Writes lacking the write-while-running bit end the whole modify while the firmware runs,
        // not just this parameter.
        if ((parameter.AddrUsage() & kWriteWhileRunning) == 0) {
            if (const modules::TFirmwareStatus* status = FirmwareStatus(); status && status->IsRunning()) {
                StopAtBlockedWrite(parameter);
                return false;
            }
        }
        parameter.RequestWrite();
    }
    if (request_sent_) return true;
    // Nothing to send (no read or write bit): passed over.
    parameter.ClearFlags(kFlagUpdatePending | kFlagModifyPending);
    return false;
}

void TParameterService::HandleOffline(TParameter& parameter) {
    if (procedure_ == TParameterProcedure::Update) {
        parameter.ClearFlags(kFlagUpdatePending);
        // Offline there is no device to read, so an update produces the default value instead.
        parameter.SetToDefault(units::CurrentUnitSystem(TUnitSystem::Metric));
        // For UPID 1000 the default text also becomes the device's caption.
        if (parameter.UPID() == 1000) {
            values::TValueText name;
            parameter.GetDefaultText(name, TUnitSystem::SI, values::TValueFormat::Scaled);
            ChangeDeviceName(name.value);
        }
    } else {
        parameter.ClearFlags(kFlagModifyPending);
        // An offline modify keeps the value already set locally and reports the write as
        // successful.
        parameter.WriteDone(false, 2);
    }
    // Both paths collect the parameter's changed mark into the procedure's changed state.
    NoteChange(parameter);
}

void TParameterService::QueueRead(TParameter& parameter, std::vector<uint8_t> request) {
    SendRequest(parameter, std::move(request), false);
}

void TParameterService::QueueWrite(TParameter& parameter, std::vector<uint8_t> request) {
    SendRequest(parameter, std::move(request), true);
}

void TParameterService::SendRequest(TParameter& parameter, std::vector<uint8_t> request, bool write) {
    // Only the parameter at the cursor may send, and only once per handling; any other call
    // raises.
    if (!actor_ || request_sent_ || index_ >= work_.size() || work_[index_] != &parameter)
        throw Exception(Format("%s.%s: no request of this parameter is expected", ClassName(), write ? "QueueWrite" : "QueueRead"));
    actor_->Clear();
    const std::string_view bytes(reinterpret_cast<const char*>(request.data()), request.size());
    (write ? write_pattern_ : read_pattern_)->Add(*actor_, bytes, static_cast<uint32_t>(index_));
    if (!write) ++reads_sent_;
    // The completion is bound before Execute so the answer continues the procedure through
    // RequestDone.
    actor_->OnDone = [this](talk::TTalkActor&) { RequestDone(); };
    actor_->Execute();
    request_sent_ = true;
}

void TParameterService::RequestDone() {
    if (index_ >= work_.size() || (procedure_ != TParameterProcedure::Update && procedure_ != TParameterProcedure::Modify))
        return;  // the procedure was given up (the service stopped)
    TParameter& p = *work_[index_];
    const bool write = procedure_ == TParameterProcedure::Modify;
    try {
        actor_->Reset();
        // Any nonzero status counts as a failure, and the result is only taken from the pattern
        // when the status is zero.
        const uint8_t status = actor_->Status();
        const bool failed = status != 0;
        std::string data;
        if (!failed) data = (write ? write_pattern_ : read_pattern_)->Result(*actor_);
        const auto* bytes = reinterpret_cast<const uint8_t*>(data.data());
        if (write) {
            p.ClearFlags(kFlagModifyPending);
            p.WriteDone(failed, 1);
            if (failed) AddFailure(p, true, status, "write failed (status " + HexByte(status) + "h)");
        } else {
            p.ClearFlags(kFlagUpdatePending);
            p.ReadDone(failed, std::span<const uint8_t>(bytes, data.size()));
            if (failed) AddFailure(p, false, status, "read failed (status " + HexByte(status) + "h)");
            else if (!p.IsValid()) AddFailure(p, false, 0, "read failed (answer too short)");
        }
        NoteChange(p);
    } catch (const std::exception& e) {
        // An answer that cannot be taken is a failed request as well.
        debuglog::LogError(Named(p) + e.what());
        // Recorded directly rather than through AddFailure, because the error was already logged
        // above.
        failures_.push_back({p.UPID(), write, 0, Named(p) + e.what()});
        p.ClearFlags(kFlagUpdatePending | kFlagModifyPending);
    }
    // Failed or not, the cursor moves on and the procedure continues with the next parameter.
    ++index_;
    RunProcedure();
}

// Gives the first recorded message for the UPID and direction, or an empty string when there is
// none.
std::string TParameterService::FailureOf(int32_t upid, bool write) const {
    for (const TParameterFailure& f : failures_)
        if (f.upid == upid && f.write == write) return f.message;
    return {};
}

size_t TParameterService::FailedReads(const TParameterFailure** first) const {
    size_t failed = 0;
    for (const TParameterFailure& f : failures_) {
        if (f.write) continue;
        // The earliest read failure is reported through first, when it is asked for.
        if (first && failed == 0) *first = &f;
        ++failed;
    }
    return failed;
}

void TParameterService::CheckStartReads() const {
    const TParameterFailure* first = nullptr;
    const size_t failed = FailedReads(&first);
    if (failed == 0) return;
    const std::string counts = Format("%d of %d parameter reads failed", failed, reads_sent_);
    // Start-up fails only when more than half of the reads failed: 3 of 5 raises (6 > 5), while 2
    // of 4 only logs a warning (4 is not > 4).
    if (failed * 2 > reads_sent_)
        throw Exception(Format("couldn't start parameter service: %s (the first: %s)", counts, first->message));
    debuglog::LogWarning("parameter service: " + counts);
}

uint8_t TParameterService::AccessMask() const { return UserAccessMask(UserName()); }

void TParameterService::AddFailure(const TParameter& parameter, bool write, uint8_t status, const std::string& what) {
    const std::string message = Named(parameter) + what;
    debuglog::LogWarning(message);
    failures_.push_back({parameter.UPID(), write, status, message});
}

void TParameterService::NoteChange(TParameter& parameter) {
    // Each parameter's changed flag is folded into changed_ once and then cleared, so it is never
    // counted twice.
    if (!parameter.TestFlags(kFlagChanged)) return;
    changed_ = true;
    parameter.ClearFlags(kFlagChanged);
}

void TParameterService::StopAtBlockedWrite(TParameter& parameter) {
    platform::CurrentUI().MessageBox(platform::TMsgDlgKind::Warning, parameter.Caption() + kStopFirmwareWarning,
                                     {platform::TMsgDlgButton::OK});
    // Nothing after it is written; none of them keeps its mark, so a later modify writes them.
    ClearWork(kFlagModifyPending);
    procedure_ = TParameterProcedure::Idle;
    provider_.NotifyCurrentClient(this);
}

void TParameterService::FinishProcedure() {
    const uint32_t pending = procedure_ == TParameterProcedure::Update ? kFlagUpdatePending : kFlagModifyPending;
    ClearWork(pending);
    const bool changed = changed_;
    changed_ = false;
    // Visibility, scripts and the provider's update bracket run once per procedure, and only if
    // some value changed.
    if (changed) {
        EvaluateVisibility();
        scripts_.Run({});
        provider_.BeginUpdate();
        provider_.EndOfUpdate();
    }
    // Idle is set before the client is notified, so the client can open its next procedure from
    // the notification.
    procedure_ = TParameterProcedure::Idle;
    provider_.NotifyCurrentClient(this);
}

}  // namespace tarvik::params
