// The tokenizers' token production: blocks, procedures with parameter binding and result
// delivery, loops, and the protected blocks with their handlers.
#include "script/interp/tokenizers.h"

#include "platform/exception.h"
#include "platform/text_format.h"
#include "script/interp/context_impl.h"
#include "script/interp/procedure_objects.h"

namespace tarvik::script {
namespace {

// What a nil element of a block produces: a token that does nothing. Never destroyed.
class TSLNilToken final : public TSLObject {
    TSL_CLASS(TSLNilToken, TSLObject)
};

}  // namespace

// Made at start-up, so that the hot path reads a plain pointer.
TSLObject* const TSLTokenizer::nil_token_ = New<TSLNilToken>().Detach();

namespace {
// Maps a nil element to the shared nil token, so that nullptr from GetNextToken keeps meaning only
// "this tokenizer is exhausted" and a nil element is skipped rather than ending the block.
inline TSLObject* Produce(TSLObject* element) { return element ? element : TSLTokenizer::NilToken(); }
}  // namespace

// While the tokenizer waits (wait_data set) or the context is Continuing, it answers true without
// fetching, so the token it already holds runs again. On exhaustion it clears the current token
// and answers false, and NextToken then retires it.
bool TSLTokenizer::FetchToken(TSLContextImplementation& context) {
    if (wait_data != 0 || context.GetState() == TContextState::Continuing) return true;
    TSLObject* raw = GetNextToken(context);
    if (!raw) {
        ClearCurrent();
        executable_ = false;
        return false;
    }
    // The nil token records nothing current, so ExecuteCurrent finds no token and the fetch costs
    // nothing else.
    if (raw == NilToken()) {
        SetFetched(nullptr, nullptr, false);
        return true;
    }
    // Nothing current while the name resolves: a failed lookup leaves only the raw token.
    SetFetched(raw, nullptr, false);
    bool run;
    TSLObject* token = context.ResolveToken(raw, run);
    // The resolved token and whether it runs replace the raw-only record; ExecuteCurrent then
    // either executes it or pushes it.
    SetFetched(raw, token, run);
    return true;
}

TSLObject* TSLObjectTokenizer::GetNextToken(TSLContextImplementation&) {
    // Produces its single object once; every later call answers nullptr, and a null object becomes
    // the nil token.
    if (done_) return nullptr;
    done_ = true;
    return Produce(object_.get());
}

TSLObject* TSLBlockTokenizer::GetNextToken(TSLContextImplementation&) {
    if (!block_) throw Exception(Format("%s.GetNextToken: ProcTokenizer not initialized", ClassName()));
    // pos_ advances before the element is used, so it always indexes the next element to hand out.
    if (pos_ >= block_->Size()) return nullptr;
    return Produce(block_->At(pos_++));
}

TSLObject* TSLExceptTokenizer::GetNextToken(TSLContextImplementation& context) {
    // While Active is clear the handler block produces nothing and the tokenizer ends at once.
    if (!Active) return nullptr;
    return TSLBlockTokenizer::GetNextToken(context);
}

TSLObject* TSLFinallyTokenizer::GetNextToken(TSLContextImplementation& context) {
    if (TSLObject* t = TSLBlockTokenizer::GetNextToken(context)) return t;
    // The final block is done: go on unwinding for whatever interrupted the protected block.
    if (pending_exception) {
        // The pending exception is cleared before the tokenizer naming System:raise is inserted,
        // so a later call past the end cannot raise it a second time.
        context.OperandStack().Push(pending_exception.get());
        pending_exception = nullptr;
        Ref<TSLObjectTokenizer> again = New<TSLObjectTokenizer>(New<TSLIdent>("System:raise", true).get());
        context.ExecutionStack().InsObjAtIndex(1, again.get());
    } else if (pending_exit != TPendingExit::None) {
        // An exit that the final block interrupted is resumed with the built-in of its kind,
        // cleared first like the exception.
        const char* name = pending_exit == TPendingExit::Loop    ? "System:exitloop"
                           : pending_exit == TPendingExit::Block ? "System:exitblock"
                                                                 : "System:exitproc";
        pending_exit = TPendingExit::None;
        Ref<TSLObjectTokenizer> again = New<TSLObjectTokenizer>(New<TSLIdent>(name, true).get());
        context.ExecutionStack().InsObjAtIndex(1, again.get());
    }
    return nullptr;
}

TSLProcTokenizer::TSLProcTokenizer(TSLArray* proc) : proc_(proc) {
    // A procedure needs at least two elements: the array of parameter names first, the array of
    // result names last, with the body between, e.g. [a b] body... [r].
    if (proc->GetCount() < 1 || !proc->At(0) || !proc->At(0)->Is<TSLArray>())
        throw Exception(Format("%s.Init: Invalid Procedure(first object is not of type TSLArray)", ClassName()));
    TSLObject* last = proc->At(proc->GetCount() - 1);
    if (proc->GetCount() < 2 || !last || !last->Is<TSLArray>())
        throw Exception(Format("%s.Init: Invalid Procedure(last object is not of type TSLArray)", ClassName()));
}

void TSLProcTokenizer::MoveToEnd() noexcept {
    // Before the first fetch nothing is bound yet, so it does not jump; afterwards the next fetch
    // delivers the results.
    if (started_) pos_ = proc_->GetCount() - 1;
}

TSLObject* TSLProcTokenizer::GetNextToken(TSLContextImplementation& context) {
    const int32_t last = proc_->GetCount() - 1;
    // The first fetch binds the parameters: it records the dictionary depth, pushes fresh locals
    // and pops operands from the last name back, so with [a b] and operands 1 2, b gets 2 and a
    // gets 1.
    if (!started_) {
        started_ = true;
        TSLStack& dicts = context.DictionaryStack();
        dict_count_ = dicts.GetCount();
        Ref<TSLDictionary> locals = context.NewLocals();
        dicts.Push(locals.get());
        auto* params = static_cast<TSLArray*>(proc_->At(0));
        auto* results = static_cast<TSLArray*>(proc_->At(proc_->GetCount() - 1));
        locals->Reserve(params->Size() + results->Size());  // room for the usual locals at once
        TSLStack& operands = context.OperandStack();
        for (int32_t i = params->GetCount() - 1; i >= 0; --i) {
            const TSLIdent* name = Cast<TSLIdent>(params->At(i));
            if (operands.GetCount() == 0) operands.GetObjAtIndex(0);  // raises the underflow message
            Ref<TSLObject> value = operands.PopRef();
            locals->AddNew(name->Name(), name->NameHash(), value.get());
        }
        // The operand height after binding: whatever the body leaves above it is dropped before
        // the results are pushed.
        operand_count_ = operands.GetCount();
        pos_ = 1;
    }
    if (pos_ < last) return Produce(proc_->At(pos_++));
    if (pos_ > last) return nullptr;
    // Moving past last makes the delivery run once; every later call answers nullptr.
    pos_ = last + 1;
    TSLStack& operands = context.OperandStack();
    while (operands.GetCount() > operand_count_) operands.Pop(false);
    TSLStack& dicts = context.DictionaryStack();
    auto* results = static_cast<TSLArray*>(proc_->At(last));
    for (int32_t i = 0; i < results->GetCount(); ++i) {
        const TSLIdent* name = Cast<TSLIdent>(results->At(i));
        // Each result is read from whichever dictionary is on top and pushed in the order of the
        // result names.
        auto* top = Cast<TSLDictionary>(dicts.Top());
        operands.Push(top->GetObjWithName(name->Name()));
    }
    while (dicts.GetCount() > dict_count_ + 1) dicts.Pop(false);
    if (dicts.GetCount() > dict_count_) context.PopLocals();
    return nullptr;
}

TSLObject* TSLRepeatTokenizer::GetNextToken(TSLContextImplementation&) {
    const int32_t count = body_->Size();
    // With remaining_ 3 the body runs three times: it counts down to 1 at the ends of the first
    // two passes, and the third pass ends the loop.
    if (count == 0 || (!forever_ && remaining_ <= 0)) return nullptr;
    if (pos_ >= count) {
        if (!forever_) {
            if (remaining_ <= 1) return nullptr;
            --remaining_;
        }
        pos_ = 0;
    }
    return Produce(body_->At(pos_++));
}

TSLForTokenizer::TSLForTokenizer(TSLArray* body, int64_t start, int64_t step, int64_t limit)
    : TSLLoopTokenizer(body), integer_(true), ivalue_(start), istep_(step), ilimit_(limit) {}

TSLForTokenizer::TSLForTokenizer(TSLArray* body, double start, double step, double limit)
    : TSLLoopTokenizer(body), integer_(false), rvalue_(start), rstep_(step), rlimit_(limit) {}

bool TSLForTokenizer::Ended() const noexcept {
    // The limit is inclusive: start 1, step 1, limit 3 gives 1, 2, 3. A step of 0 never ends.
    if (integer_) return (istep_ > 0 && ivalue_ > ilimit_) || (istep_ < 0 && ivalue_ < ilimit_);
    return (rstep_ > 0 && rvalue_ > rlimit_) || (rstep_ < 0 && rvalue_ < rlimit_);
}

// Each round first produces the loop value as a token, then the body's elements.
TSLObject* TSLForTokenizer::GetNextToken(TSLContextImplementation&) {
    for (;;) {
        if (!in_body_) {
            if (Ended()) return nullptr;
            in_body_ = true;
            pos_ = 0;
            // The last round's number is reused when nothing else holds it any more.
            if (value_ && value_->GetRefCount() == 1) {
                if (integer_)
                    static_cast<TSLLongint*>(value_.get())->SetValue(ivalue_);
                else
                    static_cast<TSLDouble*>(value_.get())->SetValue(rvalue_);
            } else if (integer_) {
                value_ = New<TSLLongint>(ivalue_);
            } else {
                value_ = New<TSLDouble>(rvalue_);
            }
            return value_.get();
        }
        if (pos_ < body_->Size()) return Produce(body_->At(pos_++));
        in_body_ = false;
        // Integer arithmetic wraps.
        if (integer_)
            ivalue_ = static_cast<int64_t>(static_cast<uint64_t>(ivalue_) + static_cast<uint64_t>(istep_));
        else
            rvalue_ += rstep_;
    }
}

TSLObject* TSLForallTokenizer::GetNextToken(TSLContextImplementation&) {
    for (;;) {
        if (!in_body_) {
            // The count is read again each time: the body may change the collection.
            if (index_ >= collection_->GetCount()) return nullptr;
            in_body_ = true;
            pos_ = 0;
            // A named collection yields each entry's name as an identifier, any other collection
            // yields the element itself.
            if (auto* named = TryCast<TSLNamedCollection>(collection_.get())) {
                name_ = New<TSLIdent>(named->GetNameAtIndex(index_), false);
                return name_.get();
            }
            return Produce(collection_->GetObjAtIndex(index_));
        }
        if (pos_ < body_->Size()) return Produce(body_->At(pos_++));
        in_body_ = false;
        // The index advances only after the body is spent, and the next round checks it against
        // the current count.
        ++index_;
    }
}

}  // namespace tarvik::script
