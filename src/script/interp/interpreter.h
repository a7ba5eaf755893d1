// TSLInterpreter: runs a context in resumable slices, with breakpoints, single steps and
// step-over for the debugger. Stateless apart from its step callback: one serves every context.
#pragma once

#include "script/interp/context_impl.h"

namespace tarvik::platform {
class Clock;
}

namespace tarvik::script {

class TSLInterpreter final : public TSLObject {
    TSL_CLASS(TSLInterpreter, TSLObject)

    using StepCallback = void (*)(TSLObject* token, void* user);

    TSLInterpreter() = default;
    // Each answers true when the context is Finished, false when it stopped earlier (waiting,
    // at a breakpoint, or because its slice ended). A failure that the script cannot catch
    // leaves as a tarvik::Exception; the context's error position tells where.
    bool Run(TSLContextImplementation& context) { return Loop(context, Mode::Run); }
    bool Step(TSLContextImplementation& context) { return Loop(context, Mode::Step); }
    bool StepOver(TSLContextImplementation& context) { return Loop(context, Mode::StepOver); }

    void SetStepCallback(StepCallback callback, void* user) noexcept {
        step_callback_ = callback;
        step_user_ = user;
    }
    // The clock that ends slices; nullptr means the process clock.
    void SetClock(platform::Clock* clock) noexcept { clock_ = clock; }

    // The length of a slice: it ends once more than this has passed.
    static constexpr uint64_t kSliceMs = 9;

private:
    enum class Mode { Run, Step, StepOver };
    bool Loop(TSLContextImplementation& context, Mode mode);
    void ExecuteCurrent(TSLContextImplementation& context);
    bool RunTokens(TSLContextImplementation& context, platform::Clock& clock, uint64_t start);
    bool NextToken(TSLContextImplementation& context);
    bool AdvanceConverting(TSLContextImplementation& context);
    void Callback(TSLObject* token) {
        if (step_callback_) step_callback_(token, step_user_);
    }

    StepCallback step_callback_ = nullptr;
    void* step_user_ = nullptr;
    platform::Clock* clock_ = nullptr;
};

// Converts a failure inside a run into a script exception while the error latch is clear
// (push the message, queue "raisese"); with the latch set it answers false and the caller lets
// the failure leave the run.
bool ConvertFailure(TSLContextImplementation& context, const std::string& message);

}  // namespace tarvik::script
