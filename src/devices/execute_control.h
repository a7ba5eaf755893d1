// TExecuteControl: a task-driven step executor with a wait/continue handshake, for multi-step
// operations that wait on other services.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "runtime/task.h"
#include "runtime/task_control.h"

namespace tarvik::devices {

class TExecuteControl {
public:
    using Event = std::function<void(TExecuteControl&)>;
    using MessageEvent = std::function<void(std::string_view)>;

    // With an object the control starts waiting for that object's Continue.
    explicit TExecuteControl(const void* awaited = nullptr);
    virtual ~TExecuteControl();
    TExecuteControl(const TExecuteControl&) = delete;
    TExecuteControl& operator=(const TExecuteControl&) = delete;

    virtual const char* ClassName() const { return "TExecuteControl"; }

    // "%s.Execute: not in idle state"; continues a wait for `object` first.
    void Execute(const void* object);
    // "%s.Wait: already in wait state", "%s.Wait: need a valid object reference".
    void Wait(const void* object);
    // "%s.Continue: not in wait state", "%s.Continue: waiting object missmatch".
    void Continue(const void* object);
    void Message(std::string_view text);

    bool Executing() const noexcept { return executing_; }
    bool Waiting() const noexcept { return awaited_ != nullptr; }
    // The execute handler sets it to be called once more.
    bool again = false;

    Event OnIdle;
    Event OnExecute;
    MessageEvent OnMessage;

private:
    void Work(runtime::TMxTask& task);

    bool executing_ = false;
    const void* awaited_ = nullptr;
    runtime::TMxSignal signal_;
    runtime::TMxTask task_;  // last: destroyed first
};

}  // namespace tarvik::devices
