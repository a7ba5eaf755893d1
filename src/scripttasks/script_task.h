// Script tasks: one script run in its own context as a cooperative task of the main scheduler,
// fed to the interpreter a slice at a time, asleep while the script waits, woken when a job it
// waits for completes, and driven token by token when it runs under the debugger.
//
// A task is created Idle and registered with the task manager (IDs 1, 2, 3, ... never reused).
// Start moves it to StartRun or StartDebug; its steps run the script until it finishes or fails;
// then it fires OnFinish and is Idle again, ready for another Start. A failure never leaves a
// step: it ends the task as Failed with its message ("[file, line] Runtime error: ...").
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "runtime/task.h"
#include "runtime/task_control.h"
#include "script/interp/interpreter.h"

namespace tarvik::scripttasks {

class TAutoFree;
class TScriptDebugger;
class TScriptDebuggerInterface;

enum class TScriptTaskState : uint8_t {
    Idle = 0,
    StartRun = 1,
    StartDebug = 2,
    Run = 3,
    Step = 4,
    StepOver = 5,
    Finished = 6,
    Failed = 7,
};

// The state's name as the views show it ("Idle", "StartRun", ...).
const char* StateName(TScriptTaskState state) noexcept;

class TScriptTaskInterface {
public:
    using Event = std::function<void(TScriptTaskInterface& task)>;

    virtual ~TScriptTaskInterface() = default;

    // The script to run (retained).
    virtual script::TSLBlock* GetBlock() const = 0;
    virtual void SetBlock(script::TSLBlock* block) = 0;
    // The context (retained); its OnContinue then wakes this task.
    virtual script::TSLContextImplementation* GetContext() const = 0;
    virtual void SetContext(script::TSLContextImplementation* context) = 0;
    // Free the task at the next pool drain after it ended.
    virtual bool GetAutoFree() const = 0;
    virtual void SetAutoFree(bool b) = 0;
    virtual bool GetDebug() const = 0;
    virtual void SetDebug(bool b) = 0;
    // The last status or error message.
    virtual std::string GetMessage() const = 0;
    virtual bool IsActive() const = 0;
    virtual int32_t GetID() const = 0;
    // nullptr until the first debug start.
    virtual TScriptDebuggerInterface* GetDebugger() const = 0;
    // Releases block and context and clears the message.
    virtual void Reset() = 0;
    // Pushes obj on the operand stack; no context: "%s.PushParameter: Context not initialized".
    virtual void PushParameter(script::TSLObject* obj) = 0;
    // Pops the top of the operand stack (nil when it is empty); no context:
    // "%s.PopResult: Context not initialized".
    virtual script::Ref<script::TSLObject> PopResult() = 0;
    // Reads the storage object name (with the debug flag), whose root must be a block, and
    // takes it with a new context that records name as its source.
    virtual void LoadScript(const std::string& name) = 0;
    // Raises "<class>.Start: script task not idle" unless Idle.
    virtual void Start() = 0;
    // Ends the task as Failed with "script task aborted" (see the .cpp for when it acts).
    virtual void Abort() = 0;
    // Lets a task that waits for its script's job go on (the context's OnContinue).
    virtual void Wake() = 0;

    virtual TScriptTaskState GetState() const = 0;
    // Set when the task last ended by an error or an abort.
    virtual bool GetError() const = 0;
    // A debugger command: Run, Step or StepOver; ignored unless the task runs one of them.
    virtual void DebugCommand(TScriptTaskState mode) = 0;

    // Fired when a started task begins its first slice, and when it is Idle again after
    // finishing, failing or being aborted. Unassigned by default.
    Event OnStart;
    Event OnFinish;
};

class TScriptTask final : public TScriptTaskInterface {
public:
    static constexpr const char* kClassName = "TScriptTask";

    // On the main scheduler.
    TScriptTask();
    explicit TScriptTask(runtime::TMxScheduler& scheduler);
    ~TScriptTask() override;
    TScriptTask(const TScriptTask&) = delete;
    TScriptTask& operator=(const TScriptTask&) = delete;

    script::TSLBlock* GetBlock() const override { return block_.get(); }
    void SetBlock(script::TSLBlock* block) override { block_ = block; }
    script::TSLContextImplementation* GetContext() const override { return context_.get(); }
    void SetContext(script::TSLContextImplementation* context) override;
    bool GetAutoFree() const override { return auto_free_; }
    void SetAutoFree(bool b) override { auto_free_ = b; }
    bool GetDebug() const override { return debug_; }
    void SetDebug(bool b) override { debug_ = b; }
    std::string GetMessage() const override { return message_; }
    bool IsActive() const override { return state_ != TScriptTaskState::Idle; }
    int32_t GetID() const override { return id_; }
    TScriptDebuggerInterface* GetDebugger() const override;
    void Reset() override;
    void PushParameter(script::TSLObject* obj) override;
    script::Ref<script::TSLObject> PopResult() override;
    void LoadScript(const std::string& name) override;
    void Start() override;
    void Abort() override;
    void Wake() override;
    TScriptTaskState GetState() const override { return state_; }
    bool GetError() const override { return error_; }
    void DebugCommand(TScriptTaskState mode) override;

    // The clock that ends the interpreter's slices (nullptr: the process clock); for tests that
    // let slices run out without moving the timers' time.
    void SetSliceClock(platform::Clock* clock) noexcept { interpreter_.SetClock(clock); }
    // The concrete debugger, nullptr until the first debug start.
    TScriptDebugger* Debugger() const noexcept { return debugger_.get(); }

private:
    friend class TAutoFree;
    void Init();
    void TaskStep(runtime::TMxTask& task);
    void ExecRun(TScriptTaskState mode);
    void Finish(bool failed);
    void Fail(const std::string& failure);
    void WaitForSignal(int32_t timeout);
    static void StepCallback(script::TSLObject* token, void* user);

    script::TSLInterpreter interpreter_;
    TScriptTaskState state_ = TScriptTaskState::Idle;
    runtime::TMxSignal signal_;
    std::unique_ptr<TScriptDebugger> debugger_;
    script::Ref<script::TSLBlock> block_;
    script::Ref<script::TSLContextImplementation> context_;
    bool auto_free_ = false;
    bool debug_ = false;
    std::string message_;
    int32_t id_ = 0;
    bool error_ = false;
    // The dictionary stack's depth at Start: a failed run leaves its procedures' locals above it.
    int32_t base_dictionaries_ = 0;
    // The script's wait has run out and the context must be resumed (its time-out passed, or
    // it asked for no time at all).
    bool wait_elapsed_ = false;
    bool waiting_for_time_ = false;
    uint64_t wait_due_ = 0;  // when a timed wait runs out, by the process clock
    // The TAutoFree that will free this task at the next pool drain, while there is one.
    TAutoFree* pending_free_ = nullptr;
    runtime::TMxTask task_;  // last: destroyed first, so no step runs on a half-destroyed task
};

}  // namespace tarvik::scripttasks
