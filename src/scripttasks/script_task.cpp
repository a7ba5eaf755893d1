// The script task: its steps by state, the interpreter runs, abort, and the runtime errors.
#include "scripttasks/script_task.h"

#include "debuglog/debug_manager.h"
#include "platform/clock.h"
#include "platform/exception.h"
#include "platform/text_format.h"
#include "platform/ui.h"
#include "script/builtins/builtin_table.h"
#include "script/builtins/run_command.h"
#include "script/storage/storage_manager.h"
#include "scripttasks/auto_free.h"
#include "scripttasks/log_procedure.h"
#include "scripttasks/script_debugger.h"
#include "scripttasks/task_manager.h"

namespace tarvik::scripttasks {
namespace {

using script::TContextState;

// Message of an abort, whether by Abort or by the script's own abort; GetMessage answers it until
// the next Start or failure.
constexpr const char* kAborted = "script task aborted";

// The context's OnContinue callback; user is the task that installed it, which is why SetContext
// and the destructor clear OnContinue before the task drops the context.
void WakeTask(script::TSLContext&, intptr_t, void* user) { static_cast<TScriptTask*>(user)->Wake(); }

// Sources that the script loads while it is debugged go to its debugger.
void SourceLoaded(const std::string& name, uint16_t storage_id, script::TSLObject* root, void* user) {
    // Installed only for debug starts; the check still covers a task whose debugger does not exist
    // yet.
    if (TScriptDebuggerInterface* debugger = static_cast<TScriptTask*>(user)->GetDebugger())
        debugger->AddSource(name, storage_id, root);
}

}  // namespace

const char* StateName(TScriptTaskState state) noexcept {
    switch (state) {
        case TScriptTaskState::Idle: return "Idle";
        case TScriptTaskState::StartRun: return "StartRun";
        case TScriptTaskState::StartDebug: return "StartDebug";
        case TScriptTaskState::Run: return "Run";
        case TScriptTaskState::Step: return "Step";
        case TScriptTaskState::StepOver: return "StepOver";
        case TScriptTaskState::Finished: return "Finished";
        case TScriptTaskState::Failed: return "Failed";
    }
    // Reached only by a value outside the eight enumerators.
    return "";
}

TScriptTask::TScriptTask() { Init(); }

TScriptTask::TScriptTask(runtime::TMxScheduler& scheduler) : task_(scheduler) { Init(); }

// OnExecute is set before Start so that the first scheduled step already runs TaskStep. Register
// notifies its listeners before it returns the ID, so during that notification this task's GetID
// still answers 0.
void TScriptTask::Init() {
    task_.OnExecute = [this](runtime::TMxTask& task) { TaskStep(task); };
    task_.Start();
    id_ = ScriptTaskManager().Register(this);
}

// The task is stopped first so that no step runs while members go. A pending TAutoFree is told to
// forget this task. The context's callbacks are cleared because they carry this pointer and the
// context may be retained elsewhere.
TScriptTask::~TScriptTask() {
    task_.Stop();
    if (pending_free_) pending_free_->Forget();
    if (context_) {
        context_->OnContinue = {};
        context_->OnSourceLoaded = {};
    }
    ScriptTaskManager().Unregister(this);
}

// The old context loses its callbacks only when it is replaced by a different one; setting the
// same context again keeps its OnSourceLoaded. OnSourceLoaded is installed only by a debug Start,
// never here.
void TScriptTask::SetContext(script::TSLContextImplementation* context) {
    if (context_ && context_.get() != context) {
        context_->OnContinue = {};
        context_->OnSourceLoaded = {};
    }
    context_ = context;
    if (context_) context_->OnContinue = {WakeTask, this};
}

TScriptDebuggerInterface* TScriptTask::GetDebugger() const { return debugger_.get(); }

// Going through SetContext(nullptr) clears the old context's callbacks; the state and the debugger
// are left as they are.
void TScriptTask::Reset() {
    SetContext(nullptr);
    block_ = nullptr;
    message_.clear();
}

void TScriptTask::PushParameter(script::TSLObject* obj) {
    if (!context_) throw Exception(Format("%s.PushParameter: Context not initialized", kClassName));
    context_->OperandStack().Push(obj);
}

script::Ref<script::TSLObject> TScriptTask::PopResult() {
    if (!context_) throw Exception(Format("%s.PopResult: Context not initialized", kClassName));
    script::TSLStack& operands = context_->OperandStack();
    // An empty stack answers nullptr instead of raising.
    if (operands.GetCount() == 0) return nullptr;
    return operands.PopRef();
}

void TScriptTask::LoadScript(const std::string& name) {
    // Always with positions, so that every runtime error names its file and line.
    script::Ref<script::TSLStorageObject> storage = script::CurrentStorageManager().GetObject(name, script::kAccessRead, true);
    auto* block = script::TryCast<script::TSLBlock>(storage->GetData());
    // TryCast yields null for any other root type, so the storage object is read but not taken.
    if (!block) throw Exception(Format("%s.LoadScript: the root object of '%s' is not a block", kClassName, name));
    block_ = block;
    script::Ref<script::TSLContextImplementation> context = script::CreateContext();
    context->SourceName = name;
    // Each load gets a fresh context, and SetContext drops the previous one's callbacks.
    SetContext(context.get());
}

void TScriptTask::Start() {
    if (state_ != TScriptTaskState::Idle) throw Exception(Format("%s.Start: script task not idle", kClassName));
    if (!context_) throw Exception(Format("%s.Start: Context not initialized", kClassName));
    if (!block_) throw Exception(Format("%s.Start: no script to run", kClassName));
    // Restarted before the pool drained: it stays.
    if (pending_free_) {
        pending_free_->Forget();
        pending_free_ = nullptr;
    }
    context_->PushBlock(block_.get());
    context_->ResetError();
    script::TSLStack& dictionaries = context_->DictionaryStack();
    auto* top = script::TryCast<script::TSLDictionary>(dictionaries.Top());
    // Added only when missing, so repeated starts on one context keep a single "log" entry; a top
    // that is not a dictionary gets none.
    if (top && top->FindIndex("log") < 0) top->AddObject("log", script::New<TSLScriptLogProcedure>().get());
    // Measured after "log" is in place; Finish pops back to this depth after a failure.
    base_dictionaries_ = dictionaries.GetCount();
    wait_elapsed_ = false;
    waiting_for_time_ = false;
    message_.clear();
    // Loads keep their positions for error messages; only a debug run shows them.
    context_->Debug = true;
    if (debug_) {
        // Each task drives the interpreter with its own callback: two debugged tasks never see
        // each other's positions.
        interpreter_.SetStepCallback(StepCallback, this);
        context_->OnSourceLoaded = {SourceLoaded, this};
        // The debugger is created once and reused for later debug starts; Reset drops the sources
        // and breakpoints of the previous run.
        if (!debugger_) debugger_ = std::make_unique<TScriptDebugger>();
        debugger_->SetContext(context_.get());
        debugger_->Reset();
        // The source: where the block was read from, else the name the context records.
        uint16_t id = 0;
        if (const script::TDbgInfo* info = block_->GetDbgInfo()) id = info->GetStorageID();
        if (id == 0 && !context_->SourceName.empty())
            script::CurrentStorageManager().GetIDManager().FindID(context_->SourceName, id);
        // When neither the block's debug info nor the recorded name gives a nonzero ID, no source
        // is added and no breakpoint can be set in the root block.
        if (id != 0) debugger_->AddSource(script::CurrentStorageManager().GetIDManager().NameOf(id), id, block_.get());
        debugger_->NotifyStarted();
        debugger_->SetTask(this);
        state_ = TScriptTaskState::StartDebug;
    } else {
        interpreter_.SetStepCallback(nullptr, nullptr);
        context_->OnSourceLoaded = {};
        state_ = TScriptTaskState::StartRun;
    }
    // Wakes the step waiting in Idle with no time-out; NotifyChange then lets listeners see the
    // task active.
    signal_.SetState(true);
    ScriptTaskManager().NotifyChange();
}

// Only a task in one of the running states is ended; Failed makes its next step call Finish(true).
// An Idle, Finished or Failed task keeps its state and message.
void TScriptTask::Abort() {
    switch (state_) {
        case TScriptTaskState::StartRun:
        case TScriptTaskState::StartDebug:
        case TScriptTaskState::Run:
        case TScriptTaskState::Step:
        case TScriptTaskState::StepOver:
            state_ = TScriptTaskState::Failed;
            message_ = kAborted;
            // A job the script waits for may still complete: its completion must do nothing.
            if (context_ && context_->GetState() == TContextState::Waiting) context_->Cancel();
            signal_.SetState(true);
            break;
        case TScriptTaskState::Idle:
        case TScriptTaskState::Finished:
        case TScriptTaskState::Failed:
            break;
    }
}

// A completion that arrives after the task has left Run, Step or StepOver is dropped.
void TScriptTask::Wake() {
    if (state_ == TScriptTaskState::Run || state_ == TScriptTaskState::Step || state_ == TScriptTaskState::StepOver)
        signal_.SetState(true);
}

// Commands given before the first slice or after the end are ignored. Setting the signal wakes a
// task sleeping at a pause, whose wait has no time-out. Step and StepOver are both reported as
// stepping.
void TScriptTask::DebugCommand(TScriptTaskState mode) {
    if (state_ != TScriptTaskState::Run && state_ != TScriptTaskState::Step && state_ != TScriptTaskState::StepOver)
        return;
    state_ = mode;
    signal_.SetState(true);
    if (!debugger_) return;
    if (mode == TScriptTaskState::Run)
        debugger_->NotifyRunning();
    else
        debugger_->NotifyStepping();
}

// A null token, or one without debug info, clears the shown position instead of showing a stale
// one.
void TScriptTask::StepCallback(script::TSLObject* token, void* user) {
    auto* self = static_cast<TScriptTask*>(user);
    if (!self->debugger_) return;
    const script::TDbgInfo* info = token ? token->GetDbgInfo() : nullptr;
    if (info)
        self->debugger_->ShowPosition(info->GetStorageID(), info->GetTokPos(), info->GetTokLength());
    else
        self->debugger_->ClearPosition();
}

// The signal is reset before waiting, so a set left from earlier (such as Start's) cannot end this
// wait at once.
void TScriptTask::WaitForSignal(int32_t timeout) {
    signal_.SetState(false);
    task_.WaitFor(signal_, timeout);
}

// One scheduler step does one unit of work and returns. No exception leaves it: each one puts the
// task in Failed, and the next step calls Finish(true).
void TScriptTask::TaskStep(runtime::TMxTask&) {
    try {
        switch (state_) {
            case TScriptTaskState::Idle:
                WaitForSignal(runtime::kNoTimeout);
                return;
            case TScriptTaskState::StartRun:
            case TScriptTaskState::StartDebug: {
                // A debugged script stops before its first token: its first step only fetches and
                // shows it.
                state_ = state_ == TScriptTaskState::StartDebug ? TScriptTaskState::Step : TScriptTaskState::Run;
                // The state is switched first, so OnStart sees Run or Step and the next step
                // already goes to ExecRun.
                if (OnStart) OnStart(*this);
                return;
            }
            case TScriptTaskState::Run:
            case TScriptTaskState::Step:
            case TScriptTaskState::StepOver:
                ExecRun(state_);
                return;
            case TScriptTaskState::Finished:
                Finish(false);
                return;
            case TScriptTaskState::Failed:
                Finish(true);
                return;
        }
    } catch (const script::EScriptAbort&) {
        // The script's own abort: no token after it runs.
        state_ = TScriptTaskState::Failed;
        message_ = kAborted;
    } catch (const std::exception& e) {
        Fail(e.what());
    } catch (...) {
        // Fail maps an empty text to "Runtime error: internal error".
        Fail("");
    }
}

void TScriptTask::ExecRun(TScriptTaskState mode) {
    if (context_->GetState() == TContextState::AtBreakpoint) context_->ResumeFromBreakpoint();
    if (context_->GetState() == TContextState::Waiting) {
        const uint64_t now = platform::Clock::Current().NowMs();
        // A wait is over when it asked for no time, or when it was timed and either its wait timed
        // out or the clock has passed its due time. An untimed wait is never over here; the task
        // goes on only once the context has left Waiting.
        const bool elapsed = wait_elapsed_ || (waiting_for_time_ && (task_.WaitResult() == runtime::TWaitResult::TimedOut ||
                                                                      now >= wait_due_));
        if (!elapsed) {
            // Woken while the script still waits (a debugger command): the wait goes on.
            WaitForSignal(waiting_for_time_ ? static_cast<int32_t>(wait_due_ - now) : runtime::kNoTimeout);
            return;
        }
        context_->Resume(0);
        if (mode == TScriptTaskState::Step && debugger_ && debug_) debugger_->NotifyPaused();
    }
    // Both flags are cleared before the slice, so a wait the slice begins starts from a clean
    // record.
    wait_elapsed_ = false;
    waiting_for_time_ = false;
    bool finished = false;
    try {
        switch (mode) {
            case TScriptTaskState::Step: finished = interpreter_.Step(*context_); break;
            case TScriptTaskState::StepOver: finished = interpreter_.StepOver(*context_); break;
            default: finished = interpreter_.Run(*context_); break;
        }
    } catch (...) {
        script::TRefObjManager::Instance().ReleasePool();
        throw;
    }
    // Each slice is a task step: what it auto-released can go now (never this task: a task
    // restarted before the drain forgot its TAutoFree).
    script::TRefObjManager::Instance().ReleasePool();
    // The state becomes Finished, and the next step calls Finish(false).
    if (finished) {
        if (debug_ && debugger_) debugger_->NotifyFinished();
        state_ = TScriptTaskState::Finished;
        return;
    }
    // Aborted during the slice (by a script class or a callback): the next step ends the task.
    if (state_ == TScriptTaskState::Failed) return;
    switch (context_->GetState()) {
        // A pause after a step or at a breakpoint sleeps with no time-out until a signal from
        // DebugCommand or Abort.
        case TContextState::Running:
        case TContextState::AtBreakpoint:
            if (debug_ && debugger_) debugger_->NotifyPaused();
            WaitForSignal(runtime::kNoTimeout);
            return;
        case TContextState::Waiting: {
            const int32_t ms = context_->GetWaitTime();
            // Waits of zero or less are not slept.
            if (ms <= 0) {
                wait_elapsed_ = true;  // no time to wait: go on at the next turn
                return;
            }
            waiting_for_time_ = ms != runtime::kNoTimeout;
            // A wait of 250 ms at clock 10000 is due at 10250, and the task sleeps 250 ms.
            wait_due_ = platform::Clock::Current().NowMs() + static_cast<uint64_t>(ms);
            WaitForSignal(ms);
            return;
        }
        case TContextState::Yielded:
            return;  // stays ready: other tasks take their turns first
        case TContextState::Continuing:
            return;  // the job completed within the slice: go on at once
        case TContextState::Idle:
        case TContextState::Finished:
            break;
    }
    // A context that is Idle or Finished although the interpreter did not report the end is
    // treated as a runtime error through TaskStep.
    throw Exception("invalid interpreter state");
}

// error_ records how the run ended. After a failure the context is cancelled and the dictionary
// stack is popped back to the depth it had at Start: a base of 2 with 5 entries pops 3. A base of
// 0 pops nothing.
void TScriptTask::Finish(bool failed) {
    error_ = failed;
    if (context_) {
        if (failed) {
            context_->Cancel();
            // A failed run leaves its procedures' locals: the next start begins where this one did.
            script::TSLStack& dictionaries = context_->DictionaryStack();
            while (dictionaries.GetCount() > base_dictionaries_ && base_dictionaries_ > 0) dictionaries.Pop(false);
        }
    }
    // The task is Idle before OnFinish, so the handler may Start it again; a task restarted there
    // is not scheduled for freeing.
    state_ = TScriptTaskState::Idle;
    // The task has ended whatever its handler does: a failure there is only logged.
    try {
        if (OnFinish) OnFinish(*this);
    } catch (const std::exception& e) {
        debuglog::LogError(e.what());
    }
    // Only a success is announced here; Fail has already shown the error in the debugger.
    if (!failed && debug_ && debugger_) {
        debugger_->ShowMessage("Script Finished!");
        debugger_->ClearPosition();
    }
    ScriptTaskManager().NotifyChange();
    if (auto_free_ && state_ == TScriptTaskState::Idle) TAutoFree::Schedule(*this);
}

void TScriptTask::Fail(const std::string& failure) {
    state_ = TScriptTaskState::Failed;
    // The context adds its error position to the text; an empty failure is then replaced by a
    // fixed internal error message.
    message_ = context_ ? script::RuntimeErrorText(*context_, failure) : "Runtime error: " + failure;
    if (failure.empty()) message_ = "Runtime error: internal error";
    if (debuglog::TDebugManager* manager = debuglog::CurrentDebugManager())
        manager->WriteLine(kScriptLogId, "***ERROR: " + message_);
    // The debugger shows the token where the error was raised, or clears the position when that
    // token has no debug info.
    if (debug_ && debugger_ && context_) {
        const script::TSLObject* position = context_->GetErrorPosition();
        const script::TDbgInfo* info = position ? position->GetDbgInfo() : nullptr;
        if (info)
            debugger_->ShowPosition(info->GetStorageID(), info->GetTokPos(), info->GetTokLength());
        else
            debugger_->ClearPosition();
        debugger_->NotifyError();
        debugger_->ShowMessage(message_);
    }
    platform::CurrentUI().Beep();
}

}  // namespace tarvik::scripttasks
