// The context: name resolution, namespaces, state transitions of a resumable run, and the typed
// facade for built-ins.
#include "script/interp/context_impl.h"

#include <unordered_map>

#include "platform/exception.h"
#include "platform/text_format.h"

namespace tarvik::script {
namespace {

// The contexts alive, by their numbers (main thread only, as contexts are).
std::unordered_map<uint64_t, TSLContextImplementation*>& LiveContexts() {
    // Resolves names through namespaces, the dictionary stack and dotted paths; name objects cache
    // where they were last found. Tokenizers are run on the execution stack, and spare block
    // tokenizers and emptied locals dictionaries are kept in small pools for reuse. A resumable
    // run moves through its states by Wait, Continue, Resume and Cancel, and a per-wait serial
    // drops late completions. Each context is registered here under a unique number from
    // construction until destruction, so outside work can find it without holding it.
    // TContextInterface pushes and pops typed values on the operand stack.
    static auto* live = new std::unordered_map<uint64_t, TSLContextImplementation*>();
    return *live;
}
// Numbers start at 1 and only grow, so no two contexts of the process share one and 0 never names
// a live context.
uint64_t g_last_context_id = 0;

}  // namespace

// Answers nullptr once the context's destructor has removed it from the registry.
TSLContextImplementation* TSLContextImplementation::FindLive(uint64_t id) noexcept {
    auto& live = LiveContexts();
    const auto it = live.find(id);
    return it == live.end() ? nullptr : it->second;
}

TSLContextImplementation::TSLContextImplementation()
    : operands_(New<TSLStack>()),
      execution_(New<TSLStack>()),
      dictionaries_(New<TSLStack>()),
      namespaces_(New<TSLDictionary>()),
      interface_(*this),
      operand_interface_(*operands_),
      execution_interface_(*execution_),
      dictionary_interface_(*dictionaries_) {
    dictionaries_->SetTracksBindings(true);
    live_id_ = ++g_last_context_id;
    LiveContexts().emplace(live_id_, this);
    // With capacity at the maximum, and size checked against it before every push, push_back in
    // RecycleTopTokenizer and PopLocals never reallocates. So it cannot throw after a reference
    // was detached.
    spare_tokenizers_.reserve(kMaxSpareTokenizers);  // keeping a spare then never fails
    spare_locals_.reserve(kMaxSpareLocals);
}

TSLContextImplementation::~TSLContextImplementation() {
    // Removed first, so FindLive never returns a context that is being destroyed.
    LiveContexts().erase(live_id_);
    // Tokenizers first: they may hold the last references to blocks and dictionaries.
    execution_->Clear();
    for (TSLBlockTokenizer* spare : spare_tokenizers_) spare->ReleaseQuietly();
    for (TSLDictionary* spare : spare_locals_) {
        // Parked spares were subtracted from live_objects in PopLocals; adding each back balances
        // the subtraction its destruction makes.
        ++detail::g_ref_counters.live_objects;  // its destruction counts it dead again
        spare->ReleaseQuietly();
    }
}

int32_t TSLContextImplementation::GetWaitData() const {
    TSLTokenizer* top = TopTokenizer();
    // Answers 0 when the execution stack is empty.
    return top ? top->wait_data : 0;
}

void TSLContextImplementation::SetWaitData(int32_t n) {
    if (TSLTokenizer* top = TopTokenizer()) top->wait_data = n;
}

// Walks the name part by part. A "ns:" prefix picks a namespace, and then only that namespace is
// searched. Without one, the first part is searched from the top of the dictionary stack down.
// Every part before a dot must be a dictionary, and the next part is looked up in it. A colon is
// checked before each part, so "a.N:b" switches to namespace N for b.
TSLObject* TSLContextImplementation::Resolve(std::string_view name, TSLDictionary** container_out) const {
    TSLDictionary* container = nullptr;
    std::string_view rest = name;
    for (;;) {
        size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            auto* ns = TryCast<TSLDictionary>(namespaces_->Find(rest.substr(0, colon)));
            // An unknown namespace ends the search with nullptr.
            if (!ns) break;
            container = ns;
            rest.remove_prefix(colon + 1);
        }
        size_t dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        TSLObject* value = nullptr;
        bool found = false;
        if (container) {
            int32_t i = container->FindIndex(part);
            if (i >= 0) {
                value = container->At(i);
                found = true;
            }
        } else {
            const TSLStack& dicts = *dictionaries_;
            // From the top down, so the innermost binding of a name hides any below it.
            for (int32_t d = dicts.GetCount() - 1; d >= 0 && !found; --d) {
                auto* dict = static_cast<TSLDictionary*>(dicts.At(d));
                int32_t i = dict->FindIndex(part);
                if (i >= 0) {
                    value = dict->At(i);
                    found = true;
                }
            }
        }
        if (!found) break;
        if (dot == std::string_view::npos) {
            if (container_out) *container_out = container;
            return value;
        }
        container = TryCast<TSLDictionary>(value);
        // A dotted path through a value that is not a dictionary does not resolve.
        if (!container) break;
        rest.remove_prefix(dot + 1);
    }
    if (container_out) *container_out = nullptr;
    return nullptr;
}

TSLObject* TSLContextImplementation::Lookup(std::string_view name) const {
    TSLDictionary* container = nullptr;
    // A name bound to nil resolves to nil; only a name that is not there fails.
    if (TSLObject* value = Resolve(name, &container)) return value;
    if (!Known(name)) throw Exception(Format("object with name '%s' not found", name));
    return nullptr;
}

namespace {

[[noreturn, gnu::noinline]] void ThrowNotFound(std::string_view name) {
    throw Exception(Format("object with name '%s' not found", name));
}

}  // namespace

TSLObject* TSLContextImplementation::LookupUncached(const TSLIdent& name) const {
    // Names with a namespace or a dotted path are never cached.
    if (!name.IsSimpleName()) return Lookup(std::string_view(name.Name()));
    TSLIdent::LookupCache& cache = name.Cache();
    const uint32_t hash = name.NameHash();
    // The same dictionary stack and the same epoch mean the name is still in the cached
    // dictionary. The inline Lookup already took the case of an unchanged layout, so only the
    // index is refreshed here.
    if (cache.scope == dictionaries_.get() && cache.epoch == detail::g_binding_epoch) {
        // Entries moved (the dictionary was put in order): the name is still there, elsewhere.
        const auto* dict = static_cast<const TSLDictionary*>(cache.dictionary);
        cache.index = dict->IndexOf(name.Name(), hash);
        cache.layout = dict->Layout();
        return dict->At(cache.index);
    }
    const TSLStack& dicts = *dictionaries_;
    // The stack changed since: the name still resolves where it did when that dictionary is still
    // at its place, holds the name, and no dictionary above it may hold the name. Procedure calls
    // push and pop dictionaries all the time; the names they use mostly live further down.
    if (cache.scope == dictionaries_.get() && cache.depth >= 0 && cache.depth < dicts.Size() &&
        dicts.At(cache.depth) == cache.dictionary) {
        // Any dictionary above the cached depth whose MayHave answers yes counts as shadowing, and
        // the full search below decides.
        bool shadowed = false;
        for (int32_t d = cache.depth + 1; d < dicts.Size() && !shadowed; ++d)
            shadowed = static_cast<const TSLDictionary*>(dicts.At(d))->MayHave(hash);
        if (!shadowed) {
            const auto* dict = static_cast<const TSLDictionary*>(cache.dictionary);
            int32_t i = cache.index;
            // The same address may be another dictionary by now: the entry itself must match.
            if (dict->Layout() != cache.layout || !dict->HasNameAt(i, name.Name(), hash))
                i = dict->IndexOf(name.Name(), hash);
            if (i >= 0) {
                // The cache is rewritten with the current epoch and layout, keeping its depth, so
                // the next lookup can take the fast path.
                cache = {dictionaries_.get(), detail::g_binding_epoch, dict, dict->Layout(), i, cache.depth};
                return dict->At(i);
            }
        }
    }
    // Full search from the top; a dictionary whose MayHave answers no is skipped without a lookup.
    // The first hit is cached together with its depth.
    for (int32_t d = dicts.Size() - 1; d >= 0; --d) {
        auto* dict = static_cast<TSLDictionary*>(dicts.At(d));
        if (!dict->MayHave(hash)) continue;
        int32_t i = dict->IndexOf(name.Name(), hash);
        if (i >= 0) {
            cache = {dictionaries_.get(), detail::g_binding_epoch, dict, dict->Layout(), i, d};
            return dict->At(i);
        }
    }
    // ThrowNotFound is noreturn, so nothing has to follow it.
    ThrowNotFound(name.Name());
}

// Follows the same walk as Resolve but answers whether each part was found, so a name bound to nil
// counts as known.
bool TSLContextImplementation::Known(std::string_view name) const {
    std::string_view rest = name;
    TSLDictionary* container = nullptr;
    for (;;) {
        size_t colon = rest.find(':');
        if (colon != std::string_view::npos) {
            container = TryCast<TSLDictionary>(namespaces_->Find(rest.substr(0, colon)));
            if (!container) return false;
            rest.remove_prefix(colon + 1);
        }
        size_t dot = rest.find('.');
        std::string_view part = rest.substr(0, dot);
        TSLDictionary* holder = nullptr;
        if (container) {
            if (container->FindIndex(part) >= 0) holder = container;
        } else {
            for (int32_t d = dictionaries_->GetCount() - 1; d >= 0 && !holder; --d) {
                auto* dict = static_cast<TSLDictionary*>(dictionaries_->At(d));
                if (dict->FindIndex(part) >= 0) holder = dict;
            }
        }
        if (!holder) return false;
        if (dot == std::string_view::npos) return true;
        container = TryCast<TSLDictionary>(holder->At(holder->FindIndex(part)));
        if (!container) return false;
        rest.remove_prefix(dot + 1);
    }
}

void TSLContextImplementation::PushDict(TSLDictionary* dict) { dictionaries_->Push(Cast<TSLDictionary>(dict)); }

void TSLContextImplementation::PushNamespace(std::string_view name, TSLDictionary* dict) {
    AddNamespace(name, dict);
    // The dictionary is registered under its name first and then pushed.
    PushDict(dict);
}

void TSLContextImplementation::AddNamespace(std::string_view name, TSLDictionary* dict) {
    namespaces_->AddObject(name, Cast<TSLDictionary>(dict));
}

void TSLContextImplementation::PushBlock(TSLBlock* block) {
    // A new top-level run may start only when no run is in progress; the state becomes Running.
    if (state_ != TContextState::Idle && state_ != TContextState::Finished)
        throw Exception("PushBlock is only allowed in finished or idle state");
    Ref<TSLTokenizer> tokenizer;
    if (block->Is<TSLProcedure>())
        tokenizer = New<TSLProcTokenizer>(block);
    else
        tokenizer = New<TSLBlockTokenizer>(block);
    state_ = TContextState::Running;
    execution_->Push(tokenizer.get());
}

void TSLContextImplementation::PushBlockTokenizer(TSLArray* block) {
    if (spare_tokenizers_.empty()) {
        execution_->Push(New<TSLBlockTokenizer>(block).get());
        return;
    }
    // The spare's reference moves to the stack (which lets it go if the push fails).
    TSLBlockTokenizer* tokenizer = spare_tokenizers_.back();
    spare_tokenizers_.pop_back();
    tokenizer->Retarget(block);
    execution_->PushAdopted(tokenizer);
}

void TSLContextImplementation::RunProcedure(TSLProcedure& procedure) {
    PushTokenizer(New<TSLProcTokenizer>(&procedure).get());
}

void TSLContextImplementation::RunBlockLast(TSLArray* block) {
    TSLObject* top = execution_->Top();
    // The top is reused only when it is a block tokenizer held by the stack alone, its block is
    // spent, and no wait data is pending. For example, when a block ends with "cond {X} if", the
    // outer tokenizer is retargeted to {X} and the stack does not grow.
    if (TailBlocks && top && top->Kind() == TObjKind::BlockTokenizer && top->GetRefCount() == 1) {
        auto* tokenizer = static_cast<TSLBlockTokenizer*>(top);
        if (tokenizer->HasBlock() && tokenizer->Spent() && tokenizer->wait_data == 0) {
            tokenizer->Retarget(block);
            return;
        }
    }
    PushBlockTokenizer(block);
}

bool TSLContextImplementation::RecycleTopTokenizer() {
    TSLObject* top = execution_->Top();
    // Only a block tokenizer that nothing else holds is kept, and only while the pool has room.
    if (!top || top->Kind() != TObjKind::BlockTokenizer || top->GetRefCount() != 1 ||
        spare_tokenizers_.size() >= kMaxSpareTokenizers)
        return false;
    // The stack's reference moves to the spares.
    auto* tokenizer = static_cast<TSLBlockTokenizer*>(execution_->PopRef().Detach());
    spare_tokenizers_.push_back(tokenizer);
    // Reset comes after the push, which cannot fail because of the reserved capacity.
    tokenizer->Reset();
    return true;
}

Ref<TSLDictionary> TSLContextImplementation::NewLocals() {
    // While tracing, every locals dictionary is newly made and none is taken from the pool.
    if (spare_locals_.empty() || detail::g_tracing) return New<TSLDictionary>();
    ++detail::g_ref_counters.live_objects;
    // Adopt takes over the one reference the spare held, so no count changes.
    Ref<TSLDictionary> locals = Ref<TSLDictionary>::Adopt(spare_locals_.back());
    spare_locals_.pop_back();
    return locals;
}

void TSLContextImplementation::PopLocals() {
    TSLObject* top = dictionaries_->Top();
    // Only a plain dictionary, not a subclass, held by the stack alone is kept; everything else is
    // simply popped.
    if (!top || &top->GetClass() != &TSLDictionary::kClass || top->GetRefCount() != 1 || detail::g_tracing ||
        spare_locals_.size() >= kMaxSpareLocals) {
        dictionaries_->Pop(false);
        return;
    }
    auto* locals = static_cast<TSLDictionary*>(dictionaries_->PopRef().Detach());
    spare_locals_.push_back(locals);
    locals->Reset();
    // A parked spare counts as destroyed until NewLocals hands it out again.
    --detail::g_ref_counters.live_objects;
}

void TSLContextImplementation::Wait(TSLObject*, int32_t ms) {
    // A second wait cannot start before the first one has ended.
    if (state_ == TContextState::Waiting) throw Exception("wait called while in wait state");
    state_ = TContextState::Waiting;
    wait_time_ = ms;
    cancelled_ = false;
    // Each wait gets a new serial, so a completion carrying an earlier serial cannot match.
    // cancelled_ is cleared only here.
    ++wait_serial_;
}

void TSLContextImplementation::Continue(intptr_t x) {
    if (cancelled_) return;
    if (state_ != TContextState::Waiting) throw Exception("continue called while not in wait state");
    state_ = TContextState::Continuing;
    // The callback runs after the state is already Continuing.
    if (OnContinue.fn) OnContinue.fn(*this, x, OnContinue.user);
}

void TSLContextImplementation::ContinueWait(uint32_t serial, intptr_t x) {
    // Example: a Wait sets the serial to 5, Cancel raises it to 6, and a completion that arrives
    // with 5 is dropped.
    if (cancelled_ || serial != wait_serial_ || state_ != TContextState::Waiting) return;
    Continue(x);
}

void TSLContextImplementation::Cancel() {
    // The serial is raised only when a wait is open or continuing; cancelled_ then stays set until
    // the next Wait.
    if (state_ == TContextState::Waiting || state_ == TContextState::Continuing) {
        cancelled_ = true;
        ++wait_serial_;
    }
    // Only the execution stack is emptied; the operand and dictionary stacks stay.
    execution_->Clear();
    state_ = TContextState::Finished;
}

void TSLContextImplementation::Resume(intptr_t x) {
    if (cancelled_) return;
    if (state_ != TContextState::Waiting) throw Exception("resume called while not in wait state");
    state_ = TContextState::Continuing;
    if (OnResume.fn) OnResume.fn(*this, x, OnResume.user);
}

void TSLContextImplementation::ResumeFromBreakpoint() {
    if (state_ != TContextState::AtBreakpoint) throw Exception("resume called while not in wait state");
    state_ = TContextState::Running;
}

void TSLContextImplementation::ResetError() {
    // Clears the latch and the recorded position together.
    error_latch_ = false;
    error_position_ = nullptr;
}

void TSLContextImplementation::QueueSystemName(std::string_view name) {
    // With a namespace prefix, resolution searches only the System namespace, so no binding on the
    // dictionary stack can intercept the name.
    Ref<TSLIdent> ident = New<TSLIdent>("System:" + std::string(name), true);
    execution_->Push(New<TSLObjectTokenizer>(ident.get()).get());
}

TSLObject* TSLContextImplementation::PositionToReport() const {
    TSLObject* innermost = nullptr;
    // Index 0 is the top of the stack, so the scan goes from the innermost tokenizer outward. The
    // first raw token carrying debug info wins; otherwise the innermost raw token, or nil.
    for (int32_t i = 0; i < execution_->GetCount(); ++i) {
        TSLObject* raw = static_cast<TSLTokenizer*>(execution_->GetObjAtIndex(i))->RawToken();
        if (!raw) continue;
        if (raw->GetDbgInfo()) return raw;
        if (!innermost) innermost = raw;
    }
    return innermost;
}

void TSLContextImplementation::ScriptError(std::string message) {
    // The message is pushed first, so raisese finds it on the operand stack when it runs.
    operands_->Push(New<TSLString>(std::move(message)).get());
    QueueSystemName("raisese");
}

// --- TContextInterface

void TContextInterface::SetWaitData(int32_t n) { context_.SetWaitData(n); }
int32_t TContextInterface::GetWaitData() const { return context_.GetWaitData(); }
void TContextInterface::PushInteger(int64_t v) { context_.OperandStack().Push(New<TSLLongint>(v).get()); }
void TContextInterface::PushReal(double x) { context_.OperandStack().Push(New<TSLDouble>(x).get()); }
void TContextInterface::PushString(std::string s) { context_.OperandStack().Push(New<TSLString>(std::move(s)).get()); }
void TContextInterface::PushIdent(std::string name) {
    context_.OperandStack().Push(New<TSLIdent>(std::move(name), true).get());
}
void TContextInterface::PushBoolean(bool b) { context_.OperandStack().Push(New<TSLBoolean>(b).get()); }

namespace {
template <typename T>
Ref<T> PopTyped(TSLStack& stack) {
    // The top is cast before anything is popped, so a value of the wrong class fails and leaves
    // the stack as it was.
    Cast<T>(stack.GetObjAtIndex(0));
    Ref<TSLObject> top = stack.PopRef();
    return Ref<T>(static_cast<T*>(top.get()));
}
}  // namespace

int64_t TContextInterface::PopInteger() { return PopTyped<TSLLongint>(context_.OperandStack())->Value(); }
double TContextInterface::PopReal() { return PopTyped<TSLDouble>(context_.OperandStack())->Value(); }
std::string TContextInterface::PopString() { return PopTyped<TSLString>(context_.OperandStack())->Text(); }
bool TContextInterface::PopBoolean() { return PopTyped<TSLBoolean>(context_.OperandStack())->Value(); }
std::string TContextInterface::PopIdent() { return PopTyped<TSLIdent>(context_.OperandStack())->Name(); }

bool TContextInterface::IsInteger() const { return TryCast<TSLLongint>(context_.OperandStack().Top()) != nullptr; }
bool TContextInterface::IsReal() const { return TryCast<TSLDouble>(context_.OperandStack().Top()) != nullptr; }
bool TContextInterface::IsString() const { return TryCast<TSLString>(context_.OperandStack().Top()) != nullptr; }
bool TContextInterface::IsBoolean() const { return TryCast<TSLBoolean>(context_.OperandStack().Top()) != nullptr; }

void TContextInterface::Wait(TSLObject* owner, int32_t ms) { context_.Wait(owner, ms); }
void TContextInterface::Continue(intptr_t x) { context_.Continue(x); }

void TContextInterface::ExecuteName(std::string name) {
    Ref<TSLIdent> ident = New<TSLIdent>(std::move(name), true);
    // Unlike QueueSystemName, the name goes through normal lookup, so the dictionary stack decides
    // what runs.
    context_.PushTokenizer(New<TSLObjectTokenizer>(ident.get()).get());
}

}  // namespace tarvik::script
