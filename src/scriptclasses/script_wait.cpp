// The waiting-method protocol over the interpreter's wait and continue.
#include "scriptclasses/script_wait.h"

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::scriptclasses {

void CallAfter(TContextInterface& context, int32_t phase, std::string name) {
    context.SetWaitData(phase);
    context.ExecuteName(std::move(name));
}

void TScriptWait::Begin(TContextInterface& context, const std::function<void()>& start, int32_t phase, int32_t ms) {
    Begin(context, "", start, phase, ms);
}

void TScriptWait::Begin(TContextInterface& context, const char* method, const std::function<void()>& start,
                        int32_t phase, int32_t ms) {
    method_ = method;
    context.SetWaitData(phase);
    try {
        Arm(context, ms);
    } catch (...) {
        context.SetWaitData(0);  // the context could not wait (it already does)
        throw;
    }
    try {
        start();
    } catch (...) {
        Undo(context);
        throw;
    }
}

void TScriptWait::Arm(TContextInterface& context, int32_t ms) {
    script::TSLContextImplementation& c = context.Context();
    context.Wait(nullptr, ms);
    failure_.clear();
    context_id_ = c.LiveId();
    serial_ = c.WaitSerial();
}

void TScriptWait::Undo(TContextInterface& context) noexcept {
    script::TSLContextImplementation& c = context.Context();
    // Undone while the context is still in this wait (or was continued by a job that completed
    // before its start failed): the script goes on with the failure.
    if (context_id_ == c.LiveId() && c.WaitSerial() == serial_ &&
        (c.GetState() == script::TContextState::Waiting || c.GetState() == script::TContextState::Continuing)) {
        c.SetState(script::TContextState::Running);
        c.SetWaitTime(kWaitForever);
        c.SetWaitData(0);  // a failed method has no further phase
    }
    Forget();
}

bool TScriptWait::Stale() const noexcept {
    const script::TSLContextImplementation* c = script::TSLContextImplementation::FindLive(context_id_);
    return !c || c->WaitSerial() != serial_ || c->GetState() != script::TContextState::Waiting;
}

void TScriptWait::Continue() {
    script::TSLContextImplementation* context = script::TSLContextImplementation::FindLive(context_id_);
    context_id_ = 0;
    if (!context) return;
    // Held for the call: continuing wakes its task, whose callbacks may release it.
    script::Ref<script::TSLContextImplementation> hold(context);
    context->ContinueWait(serial_, 0);
}

void TScriptWait::Fail(std::string text) {
    if (!Waiting()) return;
    failure_ = std::move(text);
    Continue();
}

void TScriptWait::ServiceGone(const char* class_name, const char* what, const std::string& device) {
    Fail(Format("%s.%s: the %s of '%s' is gone", class_name, method_, what, device));
}

bool TScriptWait::Ended(TContextInterface& context) {
    if (context.GetWaitData() != kJobEndedPhase) return false;
    context.SetWaitData(0);
    RaiseFailure();
    return true;
}

void TScriptWait::RaiseFailure() {
    if (failure_.empty()) return;
    const std::string failure = std::move(failure_);
    failure_.clear();
    throw Exception(failure);
}

void TScriptWait::Forget() noexcept { context_id_ = 0; }

}  // namespace tarvik::scriptclasses
