// TExecuteControl: idle and executing steps on its own task.
#include "devices/execute_control.h"

#include "devices/guarded_step.h"
#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::devices {

// The signal starts set only when nothing is awaited, so a control built with an object blocks
// until Continue. The task is started last, after its handler is in place.
TExecuteControl::TExecuteControl(const void* awaited) : awaited_(awaited) {
    signal_.SetState(awaited == nullptr);
    task_.OnExecute = [this](runtime::TMxTask& task) { Work(task); };
    task_.Start();
}

TExecuteControl::~TExecuteControl() { task_.Stop(); }

// While a wait is pending, Execute must name the awaited object: Continue throws on a mismatch
// before executing_ changes. Then again is reset and the task is woken.
void TExecuteControl::Execute(const void* object) {
    if (executing_) throw Exception(Format("%s.Execute: not in idle state", ClassName()));
    if (awaited_) Continue(object);
    executing_ = true;
    again = false;
    signal_.SetState(true);
}

// Only records the object. Work clears the signal after the current handler returns, so the task
// blocks on its next wait.
void TExecuteControl::Wait(const void* object) {
    if (awaited_) throw Exception(Format("%s.Wait: already in wait state", ClassName()));
    if (!object) throw Exception(Format("%s.Wait: need a valid object reference", ClassName()));
    awaited_ = object;
}

// Clears the wait and sets the signal, waking the task for its next pass.
void TExecuteControl::Continue(const void* object) {
    if (!awaited_) throw Exception(Format("%s.Continue: not in wait state", ClassName()));
    if (object != awaited_) throw Exception(Format("%s.Continue: waiting object missmatch", ClassName()));
    awaited_ = nullptr;
    signal_.SetState(true);
}

void TExecuteControl::Message(std::string_view text) {
    if (MessageEvent handler = OnMessage) handler(text);
}

// One handler call per pass: OnIdle while idle, OnExecute while executing. The signal is cleared
// only while a wait is pending, and the task then blocks with no timeout until Continue or Execute
// sets it.
void TExecuteControl::Work(runtime::TMxTask& task) {
    if (!executing_) {
        GuardedStep([this] {
            if (Event handler = OnIdle) handler(*this);
        });
        if (awaited_) signal_.SetState(false);
    } else {
        // A failing handler ends the execution: back to idle, any wait given up.
        const bool ok = GuardedStep([this] {
            if (Event handler = OnExecute) handler(*this);
        });
        // A failed step drops both the wait and any repeat, so the execution ends this pass.
        if (!ok) {
            awaited_ = nullptr;
            again = false;
        }
        if (awaited_) signal_.SetState(false);
        // When again is set, executing_ stays true and the next pass calls OnExecute once more.
        if (!again) executing_ = false;
    }
    task.WaitFor(signal_, runtime::kNoTimeout);
}

}  // namespace tarvik::devices
