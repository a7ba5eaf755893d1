// TScriptWait: the waiting context of a native object's outstanding job, and the protocol every
// waiting or phased method follows (the wait armed before the job starts, undone when the start
// fails; a completion continues only the wait it belongs to).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "script/interp/context_impl.h"

namespace tarvik::scriptclasses {

using script::TContextInterface;

// No time limit for a wait (the largest signed 32-bit value).
inline constexpr int32_t kWaitForever = 2147483647;
// The phase of a waiting method that runs again once its job ended, to learn how (Ended).
inline constexpr int32_t kJobEndedPhase = 1;

// Whether the method runs again because of a phase it stored (wait data not 0). A plain waiting
// method then returns at once; a phased one reads the phase to know where it stands.
inline bool RunAgain(const TContextInterface& context) { return context.GetWaitData() != 0; }

// Queues the built-in `name` to run next; the method itself runs again afterwards with `phase`
// as its wait data (phase 0: it does not run again).
void CallAfter(TContextInterface& context, int32_t phase, std::string name);

// Main thread only: contexts belong to the runtime's thread. A job completing on another thread
// hands its completion over first (see the Comm class).
class TScriptWait {
public:
    TScriptWait() = default;
    TScriptWait(const TScriptWait&) = delete;
    TScriptWait& operator=(const TScriptWait&) = delete;
    ~TScriptWait() { Forget(); }

    // Stores phase as the wait data, makes the script wait (ms, kWaitForever for no limit) and
    // remembers the context, and only then runs start, so that a job that completes inside
    // start continues a wait that already exists. When start fails, the wait is undone (wait data
    // 0), the context is forgotten and the failure passes on: the script does not wait and
    // gets the failure as its script error.
    void Begin(TContextInterface& context, const std::function<void()>& start, int32_t phase = 0,
               int32_t ms = kWaitForever);
    // Begin for the waiting method `method` (a literal), which ServiceGone names.
    void Begin(TContextInterface& context, const char* method, const std::function<void()>& start,
               int32_t phase = kJobEndedPhase, int32_t ms = kWaitForever);
    // The two halves of Begin, for callers that learn only while a job runs that it waits (a
    // class library's method): Arm makes the script wait and remembers the wait; Undo lets the
    // script go on at once when that is still the wait, and forgets it.
    void Arm(TContextInterface& context, int32_t ms);
    void Undo(TContextInterface& context) noexcept;
    // Continues the remembered wait once and forgets it; nothing when no wait is remembered,
    // or when the context gave that wait up (its task was aborted) or waits for something else.
    void Continue();
    // Continues the remembered wait with a failure: what it waits on is gone. The method's run
    // after the wait raises `text` (Ended, RaiseFailure). Nothing when no wait is remembered.
    void Fail(std::string text);
    // Fail for a wait whose device went with its service (`what`, "Talk service") before the
    // job ended: "<class_name>.<method>: the <what> of '<device>' is gone".
    void ServiceGone(const char* class_name, const char* what, const std::string& device);
    // The run after a wait begun with kJobEndedPhase: clears the phase, raises the failure the
    // wait ended with, if any, and answers true. False on a first run.
    bool Ended(TContextInterface& context);
    // Raises the failure the last wait ended with, once; nothing when it ended well.
    void RaiseFailure();
    // Forgets the wait without continuing it.
    void Forget() noexcept;
    bool Waiting() const noexcept { return context_id_ != 0; }
    // The method of the last wait begun with one ("" otherwise).
    const char* Method() const noexcept { return method_; }
    // Whether continuing could no longer do anything: the context is gone or waits for
    // something else (or nothing).
    bool Stale() const noexcept;

private:
    // The context by its number, not held: it may go while the job is outstanding (its task
    // freed after an abort), and Continue then finds nothing.
    uint64_t context_id_ = 0;
    uint32_t serial_ = 0;
    const char* method_ = "";
    std::string failure_;
};

}  // namespace tarvik::scriptclasses
