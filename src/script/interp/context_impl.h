// TSLContextImplementation, the only context, and TContextInterface, the typed push/pop facade.
#pragma once

#include <string>
#include <vector>

#include "platform/exception.h"
#include "script/interp/context.h"
#include "script/interp/tokenizers.h"

namespace tarvik::script {

class TSLContextImplementation;

// A failure that ends the run as it is, without becoming a script exception.
class EScriptTerminate : public Exception {
public:
    using Exception::Exception;
};
// raise found no protected block: the message is the exception object's.
class EUncaughtRaise : public EScriptTerminate {
public:
    using EScriptTerminate::EScriptTerminate;
};
// The script asked to abort its task.
class EScriptAbort : public EScriptTerminate {
public:
    EScriptAbort() : EScriptTerminate("Script aborted") {}
};
// A script error raised from native code (a script class's own failure): the interpreter queues
// it through "raisese" as a built-in's script error, so it is caught however many came before.
// Only other failures are subject to the error latch.
class EScriptError : public Exception {
public:
    using Exception::Exception;
};

// Runs work with its failures raised as script errors. An operand of the wrong class
// (EInvalidCast) stays a failure of the script itself, and the end of a run stays the end.
template <typename Work>
void RaisingScriptErrors(Work&& work) {
    try {
        work();
    } catch (const EInvalidCast&) {
        throw;
    } catch (const EScriptTerminate&) {
        throw;
    } catch (const EScriptError&) {
        throw;
    } catch (const Exception& e) {
        throw EScriptError(e.Message());
    }
}

// The facade handed to built-ins and script classes. "Must be" failures are the invalid cast.
class TContextInterface {
public:
    explicit TContextInterface(TSLContextImplementation& context) : context_(context) {}
    void SetWaitData(int32_t n);
    int32_t GetWaitData() const;
    void PushInteger(int64_t v);
    void PushReal(double x);
    void PushString(std::string s);
    void PushIdent(std::string name);
    void PushBoolean(bool b);
    int64_t PopInteger();
    double PopReal();
    std::string PopString();
    bool PopBoolean();
    bool IsInteger() const;
    bool IsReal() const;
    bool IsString() const;
    bool IsBoolean() const;
    void Wait(TSLObject* owner, int32_t ms);
    void Continue(intptr_t x);
    void ExecuteName(std::string name);
    std::string PopIdent();
    TSLContextImplementation& Context() const noexcept { return context_; }

private:
    TSLContextImplementation& context_;
};

// The deepest the operand and execution stacks may grow before the script fails.
inline constexpr int32_t kMaxOperandDepth = 1000000;
inline constexpr int32_t kMaxExecutionDepth = 100000;
// Each procedure call adds a dictionary that every name lookup below it may pass: a runaway
// recursion must end long before lookups get slow.
inline constexpr int32_t kMaxDictionaryDepth = 4096;

class TSLContextImplementation final : public TSLContext {
    TSL_CLASS(TSLContextImplementation, TSLContext)

    TSLContextImplementation();
    ~TSLContextImplementation() override;

    TSLStack& OperandStack() noexcept override { return *operands_; }
    TSLStack& ExecutionStack() noexcept { return *execution_; }
    TSLStack& DictionaryStack() noexcept { return *dictionaries_; }
    TSLDictionary& Namespaces() noexcept { return *namespaces_; }
    TContextInterface& Interface() noexcept override { return interface_; }
    void RunBlock(TSLBlock& block) override { PushBlockTokenizer(&block); }
    void RunProcedure(TSLProcedure& procedure) override;
    TContextStackInterface& Operands() noexcept { return operand_interface_; }
    TContextStackInterface& Execution() noexcept { return execution_interface_; }
    TContextStackInterface& Dictionaries() noexcept { return dictionary_interface_; }

    TContextState GetState() const noexcept { return state_; }
    void SetState(TContextState s) noexcept { state_ = s; }
    int32_t GetWaitData() const;
    void SetWaitData(int32_t n);
    TSLTokenizer* TopTokenizer() const noexcept { return static_cast<TSLTokenizer*>(execution_->Top()); }

    // Resolves a name through namespaces, the dictionary stack and dotted paths.
    TSLObject* Lookup(std::string_view name) const;
    // Lookup of a name object: a name found before in the same binding epoch takes the fast
    // path (only simple names are remembered).
    TSLObject* Lookup(const TSLIdent& name) const {
        const TSLIdent::LookupCache& cache = name.Cache();
        if (cache.scope == dictionaries_.get() && cache.epoch == detail::g_binding_epoch) {
            const auto* dict = static_cast<const TSLDictionary*>(cache.dictionary);
            if (dict->Layout() == cache.layout) return dict->At(cache.index);
        }
        return LookupUncached(name);
    }
    // What a fetched element stands for: an executable name resolves (data bound to a name is
    // pushed: that very object, not a copy); run tells whether it executes. Kinds and tags, no
    // virtual calls, for the common cases: this runs for every token.
    TSLObject* ResolveToken(TSLObject* raw, bool& run) const {
        if (raw->Kind() == TObjKind::Ident && static_cast<TSLIdent*>(raw)->Executable()) {
            TSLObject* token = Lookup(*static_cast<TSLIdent*>(raw));
            run = token && token->RunsWhenNamed();
            return token;
        }
        run = raw->RunsWhenNamed() && raw->GetExecutable();
        return raw;
    }
    // Like Lookup, without raising: nullptr when the name does not resolve. container answers the
    // dictionary the last part was found in (nullptr when it came from the dictionary stack).
    TSLObject* Resolve(std::string_view name, TSLDictionary** container) const;
    // Whether the name resolves (also when it is bound to nil).
    bool Known(std::string_view name) const;

    void PushDict(TSLDictionary* dict);
    void PushNamespace(std::string_view name, TSLDictionary* dict);
    void AddNamespace(std::string_view name, TSLDictionary* dict);
    void PushBlock(TSLBlock* block);
    void PushTokenizer(TSLTokenizer* tokenizer) { execution_->Push(tokenizer); }
    // Runs the elements of an array as a block: a block tokenizer goes on the execution stack.
    void PushBlockTokenizer(TSLArray* block);
    // PushBlockTokenizer for a built-in that runs a block as its last act (if, ifelse): when it
    // was itself the last token of a plain block, that spent block's tokenizer runs the new block
    // in its place, so that a block ending in a branch does not wait on the stack for nothing.
    // Only while tail_blocks is set: steps and breakpoints see every block. Only for built-ins that
    // neither wait nor stop the run: the spent block may go at once, and with it the raw token
    // the interpreter would record for a stop.
    void RunBlockLast(TSLArray* block);
    // Takes a spent block tokenizer off the execution stack's top and keeps it for the next
    // block, when nothing else holds it; answers false when it cannot.
    bool RecycleTopTokenizer();
    // The end of a spent tokenizer: recycled or popped, unless it is no longer on top.
    void RetireTokenizer(const TSLTokenizer* spent) {
        if (execution_->Top() == spent && !RecycleTopTokenizer()) execution_->Pop(false);
    }
    // A new, empty dictionary for a procedure call's locals, and the end of its use: popped off
    // the dictionary stack, it is kept for the next call when nothing else holds it.
    Ref<TSLDictionary> NewLocals();
    void PopLocals();
    // Wait starts a new wait: WaitSerial() tells it from every earlier one.
    void Wait(TSLObject* owner, int32_t ms);
    // On a cancelled context Continue and Resume do nothing: a completion that arrives after
    // its run was given up is dropped.
    void Continue(intptr_t x);
    void Resume(intptr_t x);
    // Continue for the owner of one wait: nothing unless the context is still in that wait, so a
    // late completion can never continue a later wait.
    void ContinueWait(uint32_t serial, intptr_t x);
    uint32_t WaitSerial() const noexcept { return wait_serial_; }
    // A number no other context of the process has, and the context alive under it (nullptr once
    // it is gone): how outside work refers to the context it will continue without keeping it
    // alive (a script object that holds its own context would never be freed).
    uint64_t LiveId() const noexcept { return live_id_; }
    static TSLContextImplementation* FindLive(uint64_t id) noexcept;
    // Gives the run up where it stands (its task aborted or failed): the execution stack is
    // emptied and the state becomes Finished, so that a new block may be pushed; the operand and
    // dictionary stacks stay. A wait in progress is cancelled: its completion does nothing.
    void Cancel();
    bool Cancelled() const noexcept { return cancelled_; }
    void ResumeFromBreakpoint();
    void ResetError();
    TSLObject* GetErrorPosition() const noexcept { return error_position_.get(); }
    void SetErrorPosition(TSLObject* raw) { error_position_ = raw; }
    bool ErrorLatch() const noexcept { return error_latch_; }
    void SetErrorLatch(bool b) noexcept { error_latch_ = b; }
    int32_t GetWaitTime() const noexcept { return wait_time_; }
    void SetWaitTime(int32_t ms) noexcept { wait_time_ = ms; }

    // The raw token a failure or a raise reports: the innermost one that carries a position
    // (a queued name such as "raisese" carries none), else the innermost one; nil when none.
    TSLObject* PositionToReport() const;
    // Queues a script error: the message is pushed and "raisese" runs next.
    void ScriptError(std::string message);
    // Queues a built-in of the System namespace to run next (cannot be hijacked by a script).
    void QueueSystemName(std::string_view name);

    TContextEvent OnContinue;
    TContextEvent OnResume;
    // The storage name the running script was loaded from (set by its script task).
    std::string SourceName;
    // Told of every source that loadobj, loadstoobj and import read while Debug is set (the
    // debugger shows them); unassigned by default.
    struct TSourceListener {
        void (*fn)(const std::string& name, uint16_t storage_id, TSLObject* root, void* user) = nullptr;
        void* user = nullptr;
    } OnSourceLoaded;
    int32_t SavedDepth = 0;
    bool Debug = false;
    // Set by the interpreter while it runs without steps or breakpoints (see RunBlockLast).
    bool TailBlocks = false;

private:
    TSLObject* LookupUncached(const TSLIdent& name) const;
    Ref<TSLStack> operands_;
    Ref<TSLStack> execution_;
    Ref<TSLStack> dictionaries_;
    Ref<TSLDictionary> namespaces_;
    TContextInterface interface_;
    TContextStackInterface operand_interface_;
    TContextStackInterface execution_interface_;
    TContextStackInterface dictionary_interface_;
    int32_t wait_time_ = INT32_MAX;
    TContextState state_ = TContextState::Idle;
    Ref<TSLObject> error_position_;
    bool error_latch_ = false;
    bool cancelled_ = false;
    uint32_t wait_serial_ = 0;
    uint64_t live_id_ = 0;
    // Spent block tokenizers: blocks run by the million, and a tokenizer is cheaper to reuse
    // than to make.
    static constexpr size_t kMaxSpareTokenizers = 64;
    static constexpr size_t kMaxSpareLocals = 16;
    // Emptied locals dictionaries; each holds one reference and counts as destroyed, like the
    // spare numbers (object_spares.h).
    std::vector<TSLDictionary*> spare_locals_;
    std::vector<TSLBlockTokenizer*> spare_tokenizers_;  // each holds one reference
};

}  // namespace tarvik::script
