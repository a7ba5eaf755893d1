// The fetch-execute loop: slices, waits, breakpoints, steps, and the conversion of failures into
// script exceptions.
#include "script/interp/interpreter.h"

#include <cassert>
#include <new>

#include "platform/clock.h"
#include "platform/exception.h"
#include "script/interp/procedure_objects.h"

namespace tarvik::script {
namespace {

// The clock is read every few tokens: a slice still ends within a fraction of a millisecond.
constexpr unsigned kTokensPerClockCheck = 64;

bool IsBreakpoint(const TSLObject* raw) {
    if (detail::g_breakpoint_count == 0 || !raw || !raw->Is<TSLIdent>()) return false;
    const TDbgInfo* d = raw->GetDbgInfo();
    return d && d->GetBreakpoint();
}

void CheckLimits(TSLContextImplementation& context) {
    if (context.OperandStack().Size() > kMaxOperandDepth) [[unlikely]]
        throw Exception("operand stack overflow");
    if (context.ExecutionStack().Size() > kMaxExecutionDepth) [[unlikely]]
        throw Exception("execution stack overflow");
    if (context.DictionaryStack().Size() > kMaxDictionaryDepth) [[unlikely]]
        throw Exception("dictionary stack overflow");
}

}  // namespace

bool ConvertFailure(TSLContextImplementation& context, const std::string& message) {
    if (context.ErrorLatch()) return false;
    context.SetErrorLatch(true);
    context.SetErrorPosition(context.PositionToReport());
    context.ScriptError(message);
    return true;
}

void TSLInterpreter::ExecuteCurrent(TSLContextImplementation& context) {
    TSLTokenizer* top = context.TopTokenizer();
    if (!top) return;
    TSLObject* token = top->CurrentToken();
    if (!token) return;
    if (!top->CurrentExecutable()) {
        context.OperandStack().Push(token);
        return;
    }
    if (token->RunsWhenNamed()) {
        // The tokenizer may be popped by the token itself: hold it for the call.
        Ref<TSLObject> hold(token);
        token->Execute(context);
    } else {
        context.OperandStack().Push(token);
    }
}

bool TSLInterpreter::NextToken(TSLContextImplementation& context) {
    TSLStack& exec = context.ExecutionStack();
    while (exec.Size() > 0) {
        // The stack holds the tokenizer while it fetches: fetching never pops it.
        auto* top = static_cast<TSLTokenizer*>(exec.Top());
        if (top->FetchToken(context)) return true;
        context.RetireTokenizer(top);
    }
    return false;
}

namespace {

// Inside a catch block: the failure being handled becomes a script exception when the latch
// allows, else it leaves the run. Terminations and foreign exceptions always leave.
void ConvertCaught(TSLContextImplementation& context) {
    try {
        throw;
    } catch (const EScriptTerminate&) {
        throw;
    } catch (const EScriptError& e) {
        context.ScriptError(e.Message());
    } catch (const Exception& e) {
        if (!ConvertFailure(context, e.Message())) throw;
    } catch (const std::bad_alloc&) {
        if (!ConvertFailure(context, "Out of memory")) throw Exception("Out of memory");
    }
}

// Runs step; a failure is converted (answers false) or leaves the run.
template <typename Step>
bool Converting(TSLContextImplementation& context, Step step) {
    try {
        step();
        return true;
    } catch (...) {
        ConvertCaught(context);
    }
    return false;
}

}  // namespace

// Fetches the next token; a failure while fetching (a name that does not resolve, parameter
// binding, result delivery) is converted like a failure of a token's execution.
bool TSLInterpreter::AdvanceConverting(TSLContextImplementation& context) {
    bool more = false;
    while (!Converting(context, [&] { more = NextToken(context); })) {
    }
    return more;
}

// The common case of a run, without the checks for breakpoints and steps: fetch and execute
// until the slice is over (answers true), the state changes or a failure was converted. Returns
// at a point where the next step is a fetch.
bool TSLInterpreter::RunTokens(TSLContextImplementation& context, platform::Clock& clock, uint64_t start) {
    TSLStack& exec = context.ExecutionStack();
    TSLStack& operands = context.OperandStack();
    bool slice_over = false;
    unsigned until_check = kTokensPerClockCheck;
    // No steps or breakpoints here: a branch may take its spent block's place.
    struct TailBlocksScope {
        TSLContextImplementation& c;
        const bool before;
        explicit TailBlocksScope(TSLContextImplementation& context) : c(context), before(context.TailBlocks) {
            c.TailBlocks = true;
        }
        ~TailBlocksScope() { c.TailBlocks = before; }
    } tail_blocks_scope(context);
    try {
        for (;;) {
            // The stacks' limits are checked with the clock: a few dozen tokens cannot get far
            // past them.
            if (until_check == 0) {
                until_check = kTokensPerClockCheck;
                CheckLimits(context);
                if (clock.NowMs() - start > kSliceMs) {
                    slice_over = true;
                    break;
                }
            }
            auto* top = static_cast<TSLTokenizer*>(exec.Top());
            if (!top) break;
            if (top->wait_data != 0) {
                // A built-in that waits runs again with the token it had: the general fetch.
                if (!NextToken(context)) break;
                --until_check;
                ExecuteCurrent(context);
                if (context.GetState() != TContextState::Running) break;
                continue;
            }
            // What FetchToken and ExecuteCurrent do, without recording the token in its tokenizer
            // unless the run stops or fails at it. Plain blocks hand out their elements directly.
            TSLObject* raw;
            bool more;
            const bool plain_block =
                top->Kind() == TObjKind::BlockTokenizer && static_cast<TSLBlockTokenizer*>(top)->HasBlock();
            if (plain_block) {
                more = static_cast<TSLBlockTokenizer*>(top)->TakeElement(raw);
            } else {
                raw = top->GetNextToken(context);
                more = raw != nullptr;
                if (TSLTokenizer::IsNilToken(raw)) raw = nullptr;
            }
            if (!more) {
                top->SetFetched(nullptr, nullptr, false);
                context.RetireTokenizer(top);
                continue;
            }
            --until_check;
            if (!raw) continue;
            TSLObject* token;
            bool run;
            try {
                token = context.ResolveToken(raw, run);
            } catch (...) {
                top->SetFetched(raw, nullptr, false);
                throw;
            }
            if (!run) {
                if (token) operands.Push(token);
                continue;
            }
            // A plain block tells its raw token from its position: nothing to count.
            if (plain_block)
                top->SetRawAtPosition();
            else
                top->SetRaw(raw);
            if (token->Kind() == TObjKind::Builtin) {
                // Nothing to hold: see TObjKind. A failure finds its position in the raw token.
                const auto* builtin = static_cast<TSLInternalProcedure*>(token);
                // The contract this path relies on, checked in debug builds: the System
                // dictionary holds the built-in, and one that waits has kept its tokenizer.
                assert(token->GetRefCount() > 0 && "a built-in runs unheld: the System dictionary must hold it");
                if (TSLInternalProcedure::Handler direct = builtin->DirectHandler(operands))
                    direct(context);
                else
                    token->Execute(context);
                assert((context.GetState() != TContextState::Waiting || (exec.Size() > 0 && exec.Top() == top)) &&
                       "a built-in waits after popping its own tokenizer");
                if (context.GetState() != TContextState::Running) {
                    if (exec.Size() > 0 && exec.Top() == top) top->SetFetched(raw, token, true);
                    break;
                }
                continue;
            }
            // The token may pop its tokenizer: both are held for the call.
            Ref<TSLTokenizer> keep(top);
            Ref<TSLObject> hold(token);
            try {
                token->Execute(context);
            } catch (...) {
                top->SetFetched(raw, token, true);
                throw;
            }
            if (context.GetState() != TContextState::Running) {
                top->SetFetched(raw, token, true);
                break;
            }
            // A token that stored a phase and queued a built-in (ExecuteName) runs again once
            // that has run: its tokenizer answers the current token again, so it is recorded.
            if (top->wait_data != 0) top->SetFetched(raw, token, true);
        }
        CheckLimits(context);
    } catch (...) {
        ConvertCaught(context);
    }
    return slice_over;
}

bool TSLInterpreter::Loop(TSLContextImplementation& context, Mode mode) {
    switch (context.GetState()) {
        case TContextState::Idle:
            throw Exception("interpreter called in idle state");
        case TContextState::Finished:
            throw Exception("interpreter called in finished state");
        case TContextState::AtBreakpoint:
            return false;
        case TContextState::Yielded:
            context.SetState(TContextState::Running);
            break;
        case TContextState::Running:
            if (mode == Mode::StepOver) context.SavedDepth = context.ExecutionStack().GetCount();
            break;
        case TContextState::Waiting:
        case TContextState::Continuing:
            break;
    }
    context.SetWaitTime(INT32_MAX);
    platform::Clock& clock = clock_ ? *clock_ : platform::Clock::Current();
    const uint64_t start = clock.NowMs();
    unsigned tokens = 0;

    for (;;) {
        bool slice_over = false;
        switch (context.GetState()) {
            case TContextState::Running: {
                Converting(context, [&] {
                    ExecuteCurrent(context);
                    CheckLimits(context);
                });
                if (context.GetState() != TContextState::Running) break;
                if (mode == Mode::Run && detail::g_breakpoint_count == 0) {
                    slice_over = RunTokens(context, clock, start);
                    if (context.GetState() != TContextState::Running) break;
                }
                if (!AdvanceConverting(context)) context.SetState(TContextState::Finished);
                if (mode != Mode::Step) {
                    if (context.GetState() == TContextState::Finished) return true;
                    TSLTokenizer* top = context.TopTokenizer();
                    if (top && IsBreakpoint(top->RawToken())) {
                        Callback(top->RawToken());
                        context.SetState(TContextState::AtBreakpoint);
                        return false;
                    }
                } else if (step_callback_) {
                    TSLTokenizer* top = context.TopTokenizer();
                    TSLObject* raw = top ? top->RawToken() : nullptr;
                    bool reportable = raw && (raw->Is<TSLIdent>() || raw->Is<TSLString>() || raw->Is<TSLNumber>());
                    Callback(reportable ? raw : nullptr);
                }
                break;
            }
            case TContextState::Waiting:
                throw Exception("interpreter called in wait state");
            case TContextState::Continuing: {
                TSLTokenizer* top = context.TopTokenizer();
                if (top && top->wait_data != 0) {
                    try {
                        if (TSLObject* token = top->CurrentToken()) {
                            Ref<TSLObject> hold(token);
                            token->Execute(context);
                        }
                    } catch (const EScriptTerminate&) {
                        throw;
                    } catch (const EScriptError& e) {
                        if (context.GetState() != TContextState::Continuing) throw;
                        context.ScriptError(e.Message());
                        top->wait_data = 0;
                    } catch (const Exception& e) {
                        if (context.ErrorLatch() || context.GetState() != TContextState::Continuing) throw;
                        ConvertFailure(context, e.Message());
                        top->wait_data = 0;
                    }
                    if (context.GetState() == TContextState::Continuing) {
                        context.SetState(TContextState::Running);
                        if (context.TopTokenizer() == top) top->ClearCurrent();
                    }
                } else {
                    context.SetState(TContextState::Running);
                    if (top) top->ClearCurrent();
                }
                break;
            }
            case TContextState::AtBreakpoint:
            case TContextState::Yielded:
            case TContextState::Idle:
                return false;
            case TContextState::Finished:
                return true;
        }

        if (mode == Mode::Step) return context.GetState() == TContextState::Finished;
        if (mode == Mode::StepOver) {
            const bool returned = context.ExecutionStack().GetCount() <= context.SavedDepth;
            if (returned || context.GetState() == TContextState::Waiting) {
                if (returned) {
                    TSLTokenizer* top = context.TopTokenizer();
                    Callback(top ? top->RawToken() : nullptr);
                }
                return context.GetState() == TContextState::Finished;
            }
        }
        if (mode == Mode::Run && context.GetState() == TContextState::Waiting) return false;
        if ((slice_over || (++tokens % kTokensPerClockCheck == 0 && clock.NowMs() - start > kSliceMs)) &&
            context.GetState() == TContextState::Running) {
            context.SetState(TContextState::Yielded);
            return false;
        }
    }
}

}  // namespace tarvik::script
