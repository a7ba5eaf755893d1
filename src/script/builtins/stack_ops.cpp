// Built-ins that rearrange the operand stack: pop, dup, exch, index, assign.
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/builtins/range_checks.h"

namespace tarvik::script::builtins {
namespace {

// A deep copy; nil stays nil. Class objects answer themselves, built-ins fail as not implemented.
Ref<TSLObject> CopyOf(const TSLObject* obj) { return obj ? obj->CopyObject() : nullptr; }

}  // namespace

void DoPop(TSLContextImplementation& c) { Pop(c); }

void DoDup(TSLContextImplementation& c) {
    TSLObject* top = Peek(c, 0);
    // Copies of numbers are most of what scripts duplicate: made without the virtual copy.
    if (top && top->Kind() == TObjKind::Longint) {
        PushNew<TSLLongint>(c, static_cast<TSLLongint*>(top)->Value());
        return;
    }
    Ref<TSLObject> copy = CopyOf(top);
    Push(c, copy.get());
}

void DoExch(TSLContextImplementation& c) {
    Peek(c, 1);
    Ops(c).SwapTopTwo();
}

void DoIndex(TSLContextImplementation& c) {
    const int64_t n = PeekAs<TSLLongint>(c, 0)->Value();
    // The objects below n itself.
    const int32_t below = Ops(c).GetCount() - 1;
    const int32_t depth = CheckedBelow("index", "index", n, below) + 1;
    Ref<TSLObject> copy = CopyOf(Peek(c, depth));
    Drop(c, 1);
    Push(c, copy.get());
}

void DoAssign(TSLContextImplementation& c) {
    TSLObject* source = Peek(c, 0);
    Ref<TSLObject> target(Peek(c, 1));
    // Same class exactly: an array does not take over a block, nor a block an array.
    if (!source || !target || &source->GetClass() != &target->GetClass()) ThrowInvalidCast();
    target->AssignObject(source);
    Drop(c, 2);
    Push(c, target.get());
}

}  // namespace tarvik::script::builtins
