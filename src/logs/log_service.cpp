// The log services' shared protocol: start, the task's steps, the pattern's answers, the reader
// script and the time poll.
#include "logs/log_service.h"

#include <charconv>

#include "debuglog/debug_manager.h"
#include "devices/device.h"
#include "devices/guarded_step.h"
#include "logs/log_time.h"
#include "modules/module_service.h"
#include "platform/atomic_file.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/objects/typed_access.h"
#include "scripttasks/script_task.h"
#include "talk/basic_talk_service.h"
#include "talk/talk_actor.h"
#include "talk/talk_client.h"
#include "talk/talk_patterns.h"
#include "variables/var_item.h"
#include "variables/variable_service.h"

namespace tarvik::logs {

using devices::TServiceState;

namespace {

// The wait between time polls while the task idles or pauses with clients.
constexpr int32_t kPollMs = 1000;
// UPIDs of the variables read as the controller's running time, in hours and milliseconds, and
// combined by ControllerTimeText.
constexpr int32_t kHoursUpid = 6080, kMsUpid = 6081;

struct TNeededService {
    const char* name;
    const char* words;
};
// Leaving Stopped requires each of these on the device; `words` names the missing one in the
// logged error.
constexpr TNeededService kNeededServices[] = {
    {"ModuleService", "module service"}, {"UnitService", "unit service"}, {"VariableService", "variable service"}};

std::optional<uint64_t> Decimal(const std::string& text) {
    uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Only whole-digit text is accepted: empty text, a sign, trailing characters (as in "12a") or
    // overflow give nullopt.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

TLogService::TLogService(devices::TDevice& device, script::TSLDictionary& profile, TLogKind kind)
    : TDeviceService(device, profile), kind_(kind), provider_(this) {
    // Flags are reset after each EndOfUpdate, so each update carries only what changed since the
    // last one.
    provider_.OnUpdateDone = [this](devices::TServiceProvider&) { change_flags_ = 0; };
    // OnExecute is set before Start so the task's first run already goes through Work.
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
    task_.WaitFor(signal_, runtime::kNoTimeout);
}

TLogService::~TLogService() {
    // The task stops before alive_ turns false; after that, late reader or variable-read callbacks
    // return without touching this object.
    task_.Stop();
    *alive_ = false;
    DropTalk();
    if (node_shown_) Device().Node().Remove(&node_);
}

bool TLogService::Online() const { return talk::TalksToController(Device()); }

const TLogSource& TLogService::Source(int index) const {
    if (index < 0 || index >= SourceCount()) throw Exception(Format("%s.SourceAtIndex: Index out of bound.", ClassName()));
    return sources_[static_cast<size_t>(index)];
}

void TLogService::SaveText(const std::string& path) const {
    platform::TAtomicFile file(path);
    file.Write(ListText());
    file.Commit();
}

// --- start and stop ------------------------------------------------------------------------

void TLogService::Start(bool& pending) {
    // The service checks are made only on the way out of Stopped; a missing service leaves the
    // service in Error.
    if (State() == TServiceState::Stopped) {
        for (const TNeededService& needed : kNeededServices) {
            if (!Device().HasService(needed.name)) {
                debuglog::LogError(Format("couldn't start %s: %s does not exist", ServiceWords(), needed.words));
                SetState(TServiceState::Error);
                return;
            }
        }
        SetState(TServiceState::Starting);
    }
    if (State() != TServiceState::Starting) return;
    // The 0x01/0x02 queries are still out, so the caller is told to call again.
    if (start_running_) {
        pending = true;
        return;
    }
    // Until the module and variable services are started, the method returns without setting
    // `pending`, and State stays Starting.
    for (const char* name : {"ModuleService", "VariableService"}) {
        const devices::TDeviceService* s = Device().FindService(name);
        if (!s || s->State() != TServiceState::Started) return;
    }
    // The sources are rebuilt on each start; descriptions_ holds the dictionaries so the pointers
    // in `list` stay valid.
    sources_.clear();
    descriptions_.clear();
    if (modules::TModuleService* modules = modules::FindModuleService(Device())) {
        std::vector<const script::TSLDictionary*> list;
        for (int i = 0; i < modules->ModuleCount(); ++i) {
            descriptions_.push_back(modules->Module(i).Description);
            list.push_back(descriptions_.back().get());
        }
        sources_ = CollectSources(list);
    }
    if (!node_shown_) {
        Device().Node().children.push_back(&node_);
        node_shown_ = true;
    }
    Started();
    state_ = kIdle;
    // An offline start becomes Started without an actor or geometry; a later Read then returns
    // false.
    if (!Online()) {
        SetState(TServiceState::Started);
        Wake();
        return;
    }
    talk::TBasicTalkService* talk = talk::FindTalkService(Device());
    pattern_ = std::make_unique<talk::TCustomPattern>(talk, kLogPattern);
    actor_ = talk::CurrentTalkClient().NewActor();
    // The actor's answer goes straight to Answered, which handles it and wakes the task.
    actor_->OnDone = [this](talk::TTalkActor&) { Answered(); };
    start_running_ = true;
    // The start chain runs: state 1 sends 0x01, its answer moves to 2, and that answer sets
    // Started.
    state_ = kAskEntrySize;
    Wake();
    pending = true;
}

void TLogService::Stop(bool&) {
    if (State() == TServiceState::Stopped) return;
    Halt();
    SetState(TServiceState::Stopped);
}

void TLogService::Kill() {
    Halt();
    SetState(TServiceState::Stopped);
}

void TLogService::ChangeToOffline(bool&) {
    // A running read is ended with the offline reason before any remaining bracket is closed.
    if (Busy()) EndRead(kDeviceOffline);
    CloseBracket(0);
    DropTalk();
    start_running_ = false;
    read_pending_ = false;
    state_ = kIdle;
    // Offline the controller's time is unknown: the last one read would pass for the current.
    if (!time_text_.empty()) {
        // The time is cleared inside its own bracket so clients get it flagged kTimeChanged.
        OpenBracket();
        time_text_.clear();
        CloseBracket(kTimeChanged);
    }
}

void TLogService::Halt() {
    // EndRead closes the read's bracket with the list flag; CloseBracket(0) then closes any other
    // open bracket, such as the time poll's.
    if (Busy()) EndRead("Service stopped");
    CloseBracket(0);
    DropTalk();
    Stopping();
    start_running_ = false;
    read_pending_ = false;
    state_ = kIdle;
    // Unlike going offline, this clears the time without a bracket or flag.
    time_text_.clear();
    if (node_shown_) Device().Node().Remove(&node_);
    node_shown_ = false;
}

void TLogService::DropTalk() {
    // Cleared so that Step is not left blocked waiting for an answer that will never be handled.
    request_pending_ = false;
    if (actor_) {
        actor_->OnDone = nullptr;
        // An answer may still be on its way: the Talk client keeps the actor until it came.
        if (talk::TalkClientExists()) talk::CurrentTalkClient().RetireActor(std::move(actor_));
        actor_.reset();
    }
    pattern_.reset();
    if (reader_) {
        // Unhooked first so that aborting the script does not call ReaderFinished.
        reader_->OnFinish = nullptr;
        if (reader_->IsActive()) reader_->Abort();
    }
}

// --- requests ------------------------------------------------------------------------------

bool TLogService::Read() {
    if (!Online()) return false;
    // Requests made before the task picks this up collapse into one read.
    read_pending_ = true;
    Wake();
    return true;
}

// The time poll does not count as busy: it runs every second while anyone watches, and a clear
// refused at random would be no use. A bracket the poll opened is closed here, and the poll's
// own close then finds none.
bool TLogService::Clear() {
    if (Busy() || read_pending_) return false;
    ChangeList([this] { ClearList(); });
    return true;
}

void TLogService::ChangeList(const std::function<void()>& change) {
    // When the poll has already opened a bracket, this one joins it, and CloseBracket ends it with
    // the list flag.
    OpenBracket();
    change();
    CloseBracket(kListChanged);
}

// --- the task --------------------------------------------------------------------------------

void TLogService::Work(runtime::TMxTask& task) {
    // The signal is reset before the step, so a Wake during the step makes the following wait
    // return at once.
    signal_.SetState(false);
    int32_t timeout = runtime::kNoTimeout;
    devices::GuardedStep(
        [&] {
            Step();
            // Only an idle or paused Started service waits with a timeout, which drives the poll;
            // otherwise the task sleeps until a Wake.
            if (!request_pending_ && (state_ == kIdle || state_ == kPause) && State() == TServiceState::Started)
                timeout = kPollMs;
        },
        [this](const std::string& message) { FailStep(message); });
    task.WaitFor(signal_, timeout);
}

void TLogService::Step() {
    // While an answer, the script or a variable read is outstanding, Step does nothing; that
    // callback wakes the task.
    if (request_pending_) return;
    switch (state_) {
        case kIdle:
            if (State() != TServiceState::Started) return;
            if (read_pending_) {
                read_pending_ = false;
                // Without an actor (an offline start), the read ends at once with the offline
                // reason and still counts in reads_done_.
                if (!Online() || !actor_) return EndRead(kDeviceOffline);
                state_ = kAskPointer;
                return Step();
            }
            // With no clients there is no poll, and a time still shown is cleared once.
            if (provider_.ClientCount() == 0) {
                if (!time_text_.empty()) {
                    OpenBracket();
                    time_text_.clear();
                    CloseBracket(kTimeChanged);
                }
                return;
            }
            if (Online() && actor_) {
                state_ = kAskTime;
                return Step();
            }
            return;
        case kAskEntrySize: return Send(0x01);
        case kAskArea: return Send(0x02);
        case kAskPointer:
            // This bracket stays open for the whole read until EndRead or FailStep closes it, so
            // clients see one change per read.
            OpenBracket();
            return Send(0x03);
        case kRunReader: return RunReader();
        // The same command as kAskPointer; HandleAnswer tells the two answers apart by
        // sent_state_.
        case kAskNewPointer: return Send(0x03);
        case kAskTime: return AskTime();
        case kPause:
            // A read asked for during the time poll starts now rather than after the pause.
            state_ = kIdle;
            if (read_pending_) return Step();
            return;
        default: state_ = kIdle;
    }
}

void TLogService::Send(uint8_t command) {
    if (!actor_ || !pattern_) throw Exception(kDeviceOffline);
    actor_->Clear();
    pattern_->Add(*actor_, std::string(1, static_cast<char>(command)), state_);
    // Kept so that HandleAnswer knows which question the answer belongs to.
    sent_state_ = state_;
    request_pending_ = true;
    actor_->Execute();
}

void TLogService::Answered() {
    request_pending_ = false;
    devices::GuardedStep(
        [&] {
            actor_->Reset();
            const uint8_t status = actor_->Status();
            // A nonzero status goes to FailStep as the failure reason.
            if (status != 0) throw Exception(Format("Actor Result = %d", status));
            HandleAnswer(pattern_->Result(*actor_));
        },
        [this](const std::string& message) { FailStep(message); });
    // Wakes the task after either outcome so it runs the next state.
    Wake();
}

void TLogService::HandleAnswer(const std::string& result) {
    const char* kShort = "Short answer to the log request";
    switch (sent_state_) {
        case kAskEntrySize:
            if (!TakeEntrySize(result, geometry_)) throw Exception(kShort);
            state_ = kAskArea;
            return;
        case kAskArea:
            if (!TakeBufferArea(kind_, result, geometry_)) throw Exception(kShort);
            // The start ends only once the ring's area is known.
            start_running_ = false;
            state_ = kIdle;
            SetState(TServiceState::Started);
            return;
        case kAskPointer:
            if (!TakePointerAndCount(kind_, result, geometry_)) throw Exception(kShort);
            // Checked before the reader runs, since the script and SkippedEntries both depend on
            // it.
            if (!ValidGeometry(geometry_)) throw Exception(kInvalidGeometry);
            state_ = kRunReader;
            return;
        case kAskNewPointer: {
            if (!TakeNewPointer(kind_, result, new_pointer_)) throw Exception(kShort);
            // The new pointer is checked on a copy, so a bad answer leaves geometry_ at the old
            // pointer.
            TLogGeometry after = geometry_;
            after.pointer = new_pointer_;
            if (!ValidGeometry(after)) throw Exception(kInvalidGeometry);
            // Skips are computed from the old pointer; then the new one is stored, so the next
            // read compares against it.
            TakeOver(entries_, SkippedEntries(geometry_, new_pointer_, entries_.size()));
            geometry_.pointer = new_pointer_;
            entries_.clear();
            // An empty result marks success; EndRead closes the bracket opened at kAskPointer.
            return EndRead("");
        }
        default: return;
    }
}

void TLogService::RunReader() {
    if (reader_ && reader_->IsActive()) throw Exception("The reader script still runs");
    reader_ = std::make_unique<scripttasks::TScriptTask>();
    reader_->LoadScript(kReaderScript);
    script::Ref<script::TSLDictionary> args = script::New<script::TSLDictionary>();
    script::SetStr(*args, "DeviceName", Device().Name());
    script::SetInt(*args, "BufferStartAddr", geometry_.buffer_start);
    script::SetInt(*args, "BufferSize", geometry_.buffer_size);
    script::SetInt(*args, "NumberOfMsg", geometry_.count);
    script::SetInt(*args, "MsgSize", geometry_.entry_size);
    script::SetInt(*args, "PtrToNextMsg", geometry_.pointer);
    reader_->PushParameter(args.get());
    // The weak pointer lets a finish arriving after destruction be ignored.
    std::weak_ptr<bool> alive = alive_;
    reader_->OnFinish = [this, alive](scripttasks::TScriptTaskInterface&) {
        if (!alive.expired() && *alive.lock()) ReaderFinished();
    };
    // Keeps Step idle until the script finishes.
    request_pending_ = true;
    reader_->Start();
}

void TLogService::ReaderFinished() {
    request_pending_ = false;
    devices::GuardedStep(
        [&] {
            // The script's own message becomes the failure reason.
            if (reader_->GetError()) throw Exception(reader_->GetMessage());
            script::Ref<script::TSLObject> result = reader_->PopResult();
            std::optional<std::vector<TRawEntry>> entries = EntriesFromResult(result.get());
            if (!entries) throw Exception(kNoValidMsgArray);
            entries_ = std::move(*entries);
            state_ = kAskNewPointer;
        },
        [this](const std::string& message) { FailStep(message); });
    Wake();
}

void TLogService::AskTime() {
    variables::TVariableService* vars = variables::FindVariableService(Device());
    variables::TVarItem* hours = vars ? vars->FindItemByUPID(kHoursUpid) : nullptr;
    variables::TVarItem* ms = vars ? vars->FindItemByUPID(kMsUpid) : nullptr;
    // Without the time variables the time is cleared and the poll still counts as done, with the
    // task pausing as after a read.
    if (!hours || !ms) {
        OpenBracket();
        time_text_.clear();
        CloseBracket(kTimeChanged);
        state_ = kPause;
        TimePolled.Notify();
        return;
    }
    // The bracket opened here is closed in TimeRead, or earlier by a Clear during the poll.
    OpenBracket();
    request_pending_ = true;
    std::weak_ptr<bool> alive = alive_;
    vars->Read({hours, ms}, [this, alive, vars](bool ok) {
        if (alive.expired() || !*alive.lock()) return;
        // The read succeeds only if both items can still be found once it returns.
        TimeRead(ok && vars->FindItemByUPID(kHoursUpid) && vars->FindItemByUPID(kMsUpid));
    });
}

void TLogService::TimeRead(bool ok) {
    request_pending_ = false;
    variables::TVariableService* vars = variables::FindVariableService(Device());
    std::optional<uint64_t> hours, ms;
    if (ok && vars && Online()) {
        hours = Decimal(vars->FindItemByUPID(kHoursUpid)->GetDisplayString());
        ms = Decimal(vars->FindItemByUPID(kMsUpid)->GetDisplayString());
    }
    // Both values must parse, or the time becomes "".
    time_text_ = hours && ms ? ControllerTimeText(*hours, *ms) : std::string();
    CloseBracket(kTimeChanged);
    // On the next Step, kPause returns to idle, and Work waits kPollMs in pause, so the poll
    // repeats about once a second.
    state_ = kPause;
    TimePolled.Notify();
    Wake();
}

// --- endings -------------------------------------------------------------------------------

void TLogService::FailStep(const std::string& reason) {
    debuglog::LogError(Format("%s: %s", ServiceWords(), reason));
    request_pending_ = false;
    // A start opens no bracket, so none is closed here.
    if (start_running_) {
        // The start ends failed; nothing was opened.
        start_running_ = false;
        state_ = kIdle;
        SetState(TServiceState::Error);
        return;
    }
    if (Busy()) {
        // Entries already read are discarded, so none of them join the list.
        entries_.clear();
        CloseBracket(kListChanged | kTimeChanged);
        return EndRead(reason);
    }
    // A failed poll closes its bracket with the time flag and keeps the previous time text.
    CloseBracket(kTimeChanged);
    state_ = kIdle;
}

void TLogService::EndRead(const std::string& result) {
    last_result_ = result;
    // Every ending counts, failed or not, which EndOfNextRead relies on.
    ++reads_done_;
    CloseBracket(kListChanged);
    state_ = kIdle;
    ReadEnded.Notify();
}

void TLogService::OpenBracket() {
    // Brackets don't nest: a second open is ignored, so exactly one EndOfUpdate follows.
    if (bracket_open_) return;
    bracket_open_ = true;
    provider_.BeginUpdate();
}

void TLogService::CloseBracket(uint8_t flags) {
    // Flags gather even without an open bracket, and only OnUpdateDone resets them.
    change_flags_ |= flags;
    if (!bracket_open_) return;
    bracket_open_ = false;
    provider_.EndOfUpdate();
}

}  // namespace tarvik::logs
