// Class libraries: the context operations handed to library code, TDLLScriptClass and
// "loadclass".
#include "scriptclasses/dll_script_class.h"

#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

#include "platform/exception.h"
#include "platform/loadable_module.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_table.h"
#include "script/interp/context_impl.h"
#include "script/storage/storage_manager.h"
#include "scriptclasses/script_wait.h"

namespace tarvik::scriptclasses {
namespace {

// A library's names are bounded: a library that never answers the empty name ends here.
constexpr int32_t kMaxLibraryNames = 4096;
// NameOf cuts every class and method name to this many characters.
constexpr size_t kMaxNameLength = 1024;

// A null text pointer gives the empty name, which ends the class and method lists. Longer text is
// cut, so a length of 5000 yields 1024 characters.
std::string NameOf(TvkText text) {
    if (!text.data) return {};
    return std::string(text.data, std::min(text.length, kMaxNameLength));
}

// The waits library methods armed, by the tokens Wait answered.
std::unordered_map<uint64_t, std::unique_ptr<TScriptWait>>& LibraryWaits() {
    // The map is allocated once and never deleted, so it stays usable while the program exits.
    static auto* waits = new std::unordered_map<uint64_t, std::unique_ptr<TScriptWait>>();
    return *waits;
}
// Tokens count up from 1, so 0 is never a live token. 0 is what Wait answers when the call had
// already failed or arming threw.
uint64_t g_last_token = 0;

// One entry-point call: the context as the library sees it, the first failure it raised, the
// strings it popped (alive until it returns) and the wait it armed.
struct TLibraryCall : TvkContext {
    // The TvkContext base carries the kOps table, so library code reaches the script context only
    // through those operations.
    explicit TLibraryCall(script::TContextInterface& c);
    // After the entry point returned: the failure, if any, is raised, and its wait undone.
    void Finish();

    script::TContextInterface& context;
    std::optional<std::string> failure;
    // A deque does not move its elements on emplace_back, so text handed out for earlier pops
    // stays valid while later strings are added.
    std::deque<std::string> popped;
    // The wait armed during this call. Finish undoes it if the call failed.
    TScriptWait* wait = nullptr;
};

// This cast holds only because every TvkContext passed to library code is a TLibraryCall built by
// CreateObject or ExecuteMethod.
TLibraryCall& Call(TvkContext* c) { return *static_cast<TLibraryCall*>(c); }

// Runs an operation for the library: C++ failures never cross into library code; they are
// kept as the call's failure. Answers whether the operation ran and succeeded.
template <class Fn>
int32_t Guarded(TvkContext* c, Fn&& fn) {
    TLibraryCall& call = Call(c);
    // After the first failure, each later operation is skipped and answers 0, so only the first
    // failure is kept.
    if (call.failure) return 0;
    try {
        fn(call);
        return 1;
    } catch (const std::exception& e) {
        call.failure = e.what();
    } catch (...) {
        call.failure = "unknown failure";
    }
    return 0;
}

std::string TextOf(TvkText t) { return t.data ? std::string(t.data, t.length) : std::string(); }

// Aggregate initialisation is positional: the entries must follow the field order of
// TvkContextOps, whose first field is the table's size.
const TvkContextOps kOps = {
    sizeof(TvkContextOps),
    [](TvkContext* c) -> int32_t { return Call(c).context.GetWaitData(); },
    [](TvkContext* c, int32_t phase) { Guarded(c, [&](TLibraryCall& l) { l.context.SetWaitData(phase); }); },
    [](TvkContext* c, int64_t v) { Guarded(c, [&](TLibraryCall& l) { l.context.PushInteger(v); }); },
    [](TvkContext* c, double v) { Guarded(c, [&](TLibraryCall& l) { l.context.PushReal(v); }); },
    [](TvkContext* c, TvkText t) { Guarded(c, [&](TLibraryCall& l) { l.context.PushString(TextOf(t)); }); },
    [](TvkContext* c, TvkText t) { Guarded(c, [&](TLibraryCall& l) { l.context.PushIdent(TextOf(t)); }); },
    [](TvkContext* c, int32_t v) { Guarded(c, [&](TLibraryCall& l) { l.context.PushBoolean(v != 0); }); },
    [](TvkContext* c, int64_t* v) { return Guarded(c, [&](TLibraryCall& l) { *v = l.context.PopInteger(); }); },
    [](TvkContext* c, double* v) { return Guarded(c, [&](TLibraryCall& l) { *v = l.context.PopReal(); }); },
    [](TvkContext* c, TvkText* t) {
        // The popped string is stored in the call, so the pointer and length given to the library
        // stay valid until the entry point returns.
        return Guarded(c, [&](TLibraryCall& l) {
            const std::string& s = l.popped.emplace_back(l.context.PopString());
            *t = {s.data(), s.size()};
        });
    },
    [](TvkContext* c, int32_t* v) { return Guarded(c, [&](TLibraryCall& l) { *v = l.context.PopBoolean() ? 1 : 0; }); },
    [](TvkContext* c, TvkText* t) {
        return Guarded(c, [&](TLibraryCall& l) {
            const std::string& s = l.popped.emplace_back(l.context.PopIdent());
            *t = {s.data(), s.size()};
        });
    },
    [](TvkContext* c) -> int32_t { return Call(c).context.IsInteger() ? 1 : 0; },
    [](TvkContext* c) -> int32_t { return Call(c).context.IsReal() ? 1 : 0; },
    [](TvkContext* c) -> int32_t { return Call(c).context.IsString() ? 1 : 0; },
    [](TvkContext* c) -> int32_t { return Call(c).context.IsBoolean() ? 1 : 0; },
    [](TvkContext* c, int32_t ms) -> uint64_t {
        // The token stays 0 when the call had already failed or arming threw.
        uint64_t token = 0;
        Guarded(c, [&](TLibraryCall& l) {
            auto& waits = LibraryWaits();
            // Waits that have gone stale are dropped first, so tokens that were never continued do
            // not pile up in the map.
            std::erase_if(waits, [](const auto& entry) { return entry.second->Stale(); });
            auto wait = std::make_unique<TScriptWait>();
            wait->Arm(l.context, ms);
            token = ++g_last_token;
            // The wait is remembered so that Finish can undo it if a later operation of the same
            // call fails.
            l.wait = wait.get();
            waits.emplace(token, std::move(wait));
        });
        return token;
    },
    [](uint64_t token) {
        // This operation takes no context. A token that is unknown or already continued is
        // ignored.
        auto& waits = LibraryWaits();
        const auto it = waits.find(token);
        if (it == waits.end()) return;
        // The wait is moved out and erased before Continue runs, so each token can be continued at
        // most once.
        std::unique_ptr<TScriptWait> wait = std::move(it->second);
        waits.erase(it);
        wait->Continue();
    },
    [](TvkContext* c, TvkText name) { Guarded(c, [&](TLibraryCall& l) { l.context.ExecuteName(TextOf(name)); }); },
    [](TvkContext* c, TvkText message) {
        // This operation is not guarded: it keeps the library's message only if no failure was
        // recorded before, so the first failure wins.
        TLibraryCall& call = Call(c);
        if (!call.failure) call.failure = TextOf(message);
    },
};

TLibraryCall::TLibraryCall(script::TContextInterface& c) : TvkContext{&kOps}, context(c) {}

void TLibraryCall::Finish() {
    // A failed call first undoes the wait it armed, so the script is not left waiting, and then
    // throws the failure as an Exception.
    if (!failure) return;
    if (wait) wait->Undo(context);
    throw Exception(*failure);
}

}  // namespace

TDLLScriptClass::TDLLScriptClass(std::string file_name, int32_t class_index, std::string class_name)
    : file_name_(std::move(file_name)), class_index_(class_index), class_name_(std::move(class_name)) {
    try {
        // Any load failure is replaced by a message that names the file.
        module_ = platform::OpenModule(file_name_);
    } catch (const Exception&) {
        throw Exception(Format("Unable to load DLL with name '%s'", file_name_));
    }
    const auto find = [this](const char* name) {
        void* address = platform::FindModuleSymbol(module_, name);
        if (!address) {
            // A throwing constructor runs no destructor, so the module is closed here and the
            // handle is not left open.
            platform::CloseModule(module_);
            module_ = nullptr;
            throw Exception(Format("%s.Create: function with name '%s' in DLL '%s' not found", kClassName, name, file_name_));
        }
        return address;
    };
    // All four entry points must exist. The first one missing ends construction with the "not
    // found" error.
    create_ = reinterpret_cast<TvkCreateObjectFn>(find("CreateObject"));
    destroy_ = reinterpret_cast<TvkDestroyObjectFn>(find("DestroyObject"));
    execute_ = reinterpret_cast<TvkExecuteMethodFn>(find("ExecuteMethod"));
    method_name_ = reinterpret_cast<TvkGetMethodNameFn>(find("GetMethodName"));
}

TDLLScriptClass::~TDLLScriptClass() { platform::CloseModule(module_); }

void* TDLLScriptClass::CreateObject(script::TContextInterface& context, intptr_t) {
    TLibraryCall call(context);
    void* object = create_(class_index_, &call);
    // If the library raised a failure but still returned an object, that object is destroyed
    // before Finish throws, so it is not left without an owner.
    if (call.failure && object) destroy_(class_index_, object);
    call.Finish();
    return object;
}

// The handle goes back to the library's DestroyObject under this class's index.
void TDLLScriptClass::DestroyObject(void* handle) noexcept { destroy_(class_index_, handle); }

void TDLLScriptClass::ExecuteMethod(void* handle, int32_t index, script::TContextInterface& context) {
    TLibraryCall call(context);
    execute_(class_index_, handle, index, &call);
    call.Finish();
}

std::string TDLLScriptClass::GetMethodName(int32_t index) const {
    // The method list ends at the bound as at an empty name.
    return index < kMaxLibraryNames ? NameOf(method_name_(class_index_, index)) : std::string();
}

void LoadScriptClasses(const std::string& file_name) {
    std::string path;
    // FindFile fills path with the location it found.
    if (!script::CurrentStorageManager().FindFile(file_name, path))
        throw Exception(Format("LoadScriptClass: DLL with name '%s' not found", file_name));
    void* module = nullptr;
    try {
        module = platform::OpenModule(path);
    } catch (const Exception&) {
        throw Exception(Format("LoadScriptClass: Unable to load DLL with name '%s'", file_name));
    }
    // Closed however the loop ends; each class holds a handle of its own.
    std::unique_ptr<void, void (*)(void*)> hold(module, [](void* m) { platform::CloseModule(m); });
    auto class_name = reinterpret_cast<TvkGetClassNameFn>(platform::FindModuleSymbol(module, "GetClassName"));
    if (!class_name)
        throw Exception(Format("LoadScriptClass: Unable to find function '%s' in DLL with name '%s'", "GetClassName", file_name));
    for (int32_t i = 0; i < kMaxLibraryNames; ++i) {
        const std::string name = NameOf(class_name(i));
        // The first empty name ends the list.
        if (name.empty()) break;
        // A name that is already announced is skipped. Loading the same library twice announces
        // nothing new, and the earlier class of that name stays in place.
        if (script::IsScriptClassAnnounced(name)) continue;
        // Classes live for the process, as the announced ones do.
        auto* script_class = new TDLLScriptClass(path, i, name);
        try {
            script::AnnounceScriptClass(name, *script_class, 0);
        } catch (...) {
            // If announcing throws, this class is deleted and the error passed on. Classes
            // announced earlier in the loop stay announced.
            delete script_class;
            throw;
        }
    }
}

namespace {

class TSLLoadClassProcedure final : public script::TSLInternalProcedure {
    TSL_CLASS(TSLLoadClassProcedure, TSLInternalProcedure)
    void Execute(script::TSLContext& context) override {
        // The file name is the procedure's only operand.
        const std::string file_name = context.Interface().PopString();
        script::RaisingScriptErrors([&] { LoadScriptClasses(file_name); });
    }
};

}  // namespace

script::Ref<script::TSLObject> NewLoadClassProcedure() { return script::New<TSLLoadClassProcedure>(); }

}  // namespace tarvik::scriptclasses
