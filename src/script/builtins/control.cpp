// Control built-ins: conditionals, loops, exits, exceptions, waits.
#include <algorithm>

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/interp/interpreter.h"

namespace tarvik::script::builtins {
namespace {

// Runs the elements of an array as a block, whatever its class. An empty block does nothing, so
// it needs no tokenizer.
void RunAsBlock(TSLContextImplementation& c, TSLArray* block) {
    if (block->Size() > 0) c.PushBlockTokenizer(block);
}

// Runs a block, or a procedure as a procedure.
void RunExecutable(TSLContextImplementation& c, TSLArray* block) {
    if (block->Is<TSLProcedure>())
        c.PushTokenizer(New<TSLProcTokenizer>(block).get());
    else
        RunAsBlock(c, block);
}

// The text a raised object carries when nothing catches it.
std::string UncaughtMessage(const TSLObject* e) {
    if (const auto* d = TryCast<TSLDictionary>(e))
        if (const auto* msg = TryCast<TSLString>(d->Find("Msg"))) return msg->Text();
    if (const auto* s = TryCast<TSLString>(e)) return s->Text();
    return "exception object is not a dictionary";
}

// Pops tokenizers for an exit. A procedure popped on the way gets its dictionaries back; a
// final block whose protected block the exit leaves runs first and then continues the exit. An
// exit from inside a final block leaves that block at once, dropping the exception or exit it
// was to continue with.
enum class ExitKind { Block, Loop, Proc };

bool IsTarget(ExitKind kind, TSLTokenizer* t) {
    switch (kind) {
        case ExitKind::Block:
            return t->Is<TSLLoopTokenizer>() || t->Is<TSLBlockTokenizer>();
        case ExitKind::Loop:
            return t->Is<TSLLoopTokenizer>();
        case ExitKind::Proc:
            return t->Is<TSLProcTokenizer>();
    }
    return false;
}

void Exit(TSLContextImplementation& c, ExitKind kind, const char* missing) {
    TSLStack& exec = c.ExecutionStack();
    // First make sure there is a target at all: nothing is popped for a script error.
    bool found = false;
    for (int32_t i = 0; i < exec.GetCount() && !found; ++i) {
        auto* t = static_cast<TSLTokenizer*>(exec.GetObjAtIndex(i));
        found = IsTarget(kind, t);
    }
    if (!found) {
        c.ScriptError(missing);
        return;
    }
    TSLStack& dicts = c.DictionaryStack();
    // A final block lies directly below the protected block it guards; reached any other way,
    // it is running its own block.
    bool left_protected_block = false;
    for (;;) {
        auto* top = static_cast<TSLTokenizer*>(exec.Top());
        if (kind == ExitKind::Proc && top->Is<TSLProcTokenizer>()) {
            static_cast<TSLProcTokenizer*>(top)->MoveToEnd();
            return;
        }
        if (auto* fin = TryCast<TSLFinallyTokenizer>(top); fin && left_protected_block && kind != ExitKind::Block) {
            // Run the final block, then exit further.
            fin->pending_exit = kind == ExitKind::Loop ? TPendingExit::Loop : TPendingExit::Proc;
            return;
        }
        if (auto* proc = TryCast<TSLProcTokenizer>(top); proc && proc->Started())
            while (dicts.GetCount() > proc->DictCount()) dicts.Pop(false);
        const bool target = IsTarget(kind, top);
        left_protected_block = top->Is<TSLTryTokenizer>();
        exec.Pop(false);
        if (target) return;
    }
}

}  // namespace

void DoAbort(TSLContextImplementation&) { throw EScriptAbort(); }

// Branches run their block as their last act: see RunBlockLast.
void RunBranch(TSLContextImplementation& c, TSLArray* block) {
    if (block->Size() > 0) c.RunBlockLast(block);
}

void DoIf(TSLContextImplementation& c) {
    TSLBlock* block = PeekAs<TSLBlock>(c, 0);
    bool condition = PeekAs<TSLBoolean>(c, 1)->Value();
    // The tokenizer holds the block before the stack lets go of it.
    if (condition) RunBranch(c, block);
    Drop(c, 2);
}

void DoIfElse(TSLContextImplementation& c) {
    TSLBlock* no = PeekAs<TSLBlock>(c, 0);
    TSLBlock* yes = PeekAs<TSLBlock>(c, 1);
    bool condition = PeekAs<TSLBoolean>(c, 2)->Value();
    // The tokenizer holds the block before the stack lets go of it.
    RunBranch(c, condition ? yes : no);
    Drop(c, 3);
}

namespace {

template <typename Selector>
void RunCase(TSLContextImplementation& c) {
    Ref<TSLBlock> fallback(PeekAs<TSLBlock>(c, 0));
    Ref<TSLBlock> cases(PeekAs<TSLBlock>(c, 1));
    Ref<Selector> selector(PeekAs<Selector>(c, 2));
    Drop(c, 3);
    for (int32_t i = 0; i + 1 < cases->GetCount(); i += 2) {
        TSLObject* key = cases->At(i);
        if (auto* name = TryCast<TSLIdent>(key)) key = c.Lookup(name->Name());
        const Selector* k = Cast<Selector>(key);
        bool equal;
        if constexpr (std::is_same_v<Selector, TSLLongint>)
            equal = k->Value() == selector->Value();
        else
            equal = k->Text() == selector->Text();
        if (equal) {
            RunExecutable(c, Cast<TSLArray>(cases->At(i + 1)));
            return;
        }
    }
    RunExecutable(c, fallback.get());
}

void ExecName(TSLContextImplementation& c) {
    Ref<TSLIdent> name = PopAs<TSLIdent>(c);
    Ref<TSLIdent> executable = New<TSLIdent>(name->Name(), true);
    c.PushTokenizer(New<TSLObjectTokenizer>(executable.get()).get());
}

void ExecBlock(TSLContextImplementation& c) {
    Ref<TSLBlock> block = PopAs<TSLBlock>(c);
    RunExecutable(c, block.get());
}

}  // namespace

const PolymorphTable kCaseDispatch = {2, {{&TSLLongint::kClass, RunCase<TSLLongint>}, {&TSLString::kClass, RunCase<TSLString>}}};
const PolymorphTable kExecDispatch = {0, {{&TSLIdent::kClass, ExecName}, {&TSLBlock::kClass, ExecBlock}}};

void DoFor(TSLContextImplementation& c) {
    Ref<TSLArray> body(PeekAs<TSLArray>(c, 0));
    TSLObject* limit = Peek(c, 1);
    if (limit && limit->Is<TSLLongint>()) {
        int64_t start = PeekAs<TSLNumber>(c, 3)->GetInt64();
        int64_t step = PeekAs<TSLNumber>(c, 2)->GetInt64();
        int64_t end = static_cast<TSLLongint*>(limit)->Value();
        Drop(c, 4);
        c.PushTokenizer(New<TSLForTokenizer>(body.get(), start, step, end).get());
    } else {
        double end = Cast<TSLDouble>(limit)->Value();
        double step = PeekAs<TSLDouble>(c, 2)->Value();
        double start = PeekAs<TSLDouble>(c, 3)->Value();
        Drop(c, 4);
        c.PushTokenizer(New<TSLForTokenizer>(body.get(), start, step, end).get());
    }
}

void DoForAll(TSLContextImplementation& c) {
    Ref<TSLArray> body(PeekAs<TSLArray>(c, 0));
    Ref<TSLCollection> collection(PeekAs<TSLCollection>(c, 1));
    Drop(c, 2);
    c.PushTokenizer(New<TSLForallTokenizer>(collection.get(), body.get()).get());
}

void DoRepeat(TSLContextImplementation& c) {
    Ref<TSLBlock> body(PeekAs<TSLBlock>(c, 0));
    int64_t n = PeekAs<TSLLongint>(c, 1)->Value();
    Drop(c, 2);
    if (n > 0) c.PushTokenizer(New<TSLRepeatTokenizer>(body.get(), n).get());
}

void DoLoop(TSLContextImplementation& c) {
    Ref<TSLBlock> body = PopAs<TSLBlock>(c);
    c.PushTokenizer(TSLRepeatTokenizer::Forever(body.get()).get());
}

void DoExitBlock(TSLContextImplementation& c) { Exit(c, ExitKind::Block, "exitblock called without enclosing block"); }
void DoExitLoop(TSLContextImplementation& c) { Exit(c, ExitKind::Loop, "exitloop called without enclosing loop"); }
void DoExitProc(TSLContextImplementation& c) { Exit(c, ExitKind::Proc, "exitproc called without enclosing procedure"); }

void DoTryExcept(TSLContextImplementation& c) {
    Ref<TSLBlock> handler(PeekAs<TSLBlock>(c, 0));
    Ref<TSLBlock> body(PeekAs<TSLBlock>(c, 1));
    Drop(c, 2);
    c.PushTokenizer(New<TSLExceptTokenizer>(handler.get()).get());
    c.PushTokenizer(New<TSLTryTokenizer>(body.get(), Ops(c).GetCount(), c.DictionaryStack().GetCount()).get());
}

void DoTryFinally(TSLContextImplementation& c) {
    Ref<TSLBlock> final_block(PeekAs<TSLBlock>(c, 0));
    Ref<TSLBlock> body(PeekAs<TSLBlock>(c, 1));
    Drop(c, 2);
    c.PushTokenizer(New<TSLFinallyTokenizer>(final_block.get()).get());
    c.PushTokenizer(New<TSLTryTokenizer>(body.get(), Ops(c).GetCount(), c.DictionaryStack().GetCount()).get());
}

namespace {

void Raise(TSLContextImplementation& c) {
    Ref<TSLObject> e = Pop(c);
    TSLStack& exec = c.ExecutionStack();
    if (!c.ErrorLatch()) c.SetErrorPosition(c.PositionToReport());
    while (exec.GetCount() > 0 && !exec.Top()->Is<TSLTryTokenizer>()) exec.Pop(false);
    if (exec.GetCount() == 0) throw EUncaughtRaise(UncaughtMessage(e.get()));
    auto* guard = static_cast<TSLTryTokenizer*>(exec.Top());
    TSLStack& operands = Ops(c);
    while (operands.GetCount() > guard->operand_count) operands.Pop(false);
    TSLStack& dicts = c.DictionaryStack();
    while (dicts.GetCount() > guard->dict_count) dicts.Pop(false);
    exec.Pop(false);
    TSLObject* below = exec.Top();
    if (auto* handler = TryCast<TSLExceptTokenizer>(below)) {
        handler->Active = true;
        operands.Push(e.get());
    } else if (auto* fin = TryCast<TSLFinallyTokenizer>(below)) {
        fin->pending_exception = e;
    }
}

}  // namespace

// Every failure of raise itself leaves the run.
void DoRaise(TSLContextImplementation& c) {
    try {
        Raise(c);
    } catch (const EScriptTerminate&) {
        throw;
    } catch (const Exception& e) {
        throw EScriptTerminate(e.Message());
    }
}

void DoRaiseSE(TSLContextImplementation& c) {
    Ref<TSLString> text = PopAs<TSLString>(c);
    Ref<TSLDictionary> e = New<TSLDictionary>();
    e->AddObject("Msg", text.get());
    Push(c, e.get());
    DoRaise(c);
}

void DoWait(TSLContextImplementation& c) {
    int64_t ms = PopInt(c);
    c.Wait(nullptr, static_cast<int32_t>(std::clamp<int64_t>(ms, -1, INT32_MAX)));
}

void DoTest(TSLContextImplementation& c) {
    static constexpr int32_t kPhases[] = {100, 200, 300};
    const int32_t phase = c.GetWaitData();
    if (phase >= 3) {
        c.SetWaitData(0);
        return;
    }
    const int32_t ms = kPhases[phase];
    PushInt(c, ms);
    PushInt(c, ms);
    Drop(c, 1);  // the wait takes one of them
    c.SetWaitData(phase + 1);
    c.Wait(nullptr, ms);
}

}  // namespace tarvik::script::builtins
