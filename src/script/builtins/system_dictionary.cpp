// The built-in procedure objects, the shared System and class-factory dictionaries, and new
// contexts.
#include "script/builtins/builtin_table.h"
#include "platform/text_format.h"
#include "script/interp/context_impl.h"

namespace tarvik::script {
namespace {

using builtins::BuiltinEntry;

// A plain built-in: its class is the one its table row names.
class TSLBuiltinProcedure final : public TSLInternalProcedure {
public:
    // The row's function also becomes the direct handler, so Execute and the handler run the same
    // function; the kind is Builtin.
    explicit TSLBuiltinProcedure(const BuiltinEntry& entry) : entry_(entry) {
        SetKind(TObjKind::Builtin);
        SetDirectHandler(entry.fn);
    }
    const TClassInfo& GetClass() const noexcept override { return entry_.cls; }
    void Execute(TSLContext& context) override { entry_.fn(static_cast<TSLContextImplementation&>(context)); }

private:
    // A reference into the table row, not a copy: the row must outlive every procedure made from
    // it.
    const BuiltinEntry& entry_;
};

class TSLBuiltinPolymorphProcedure final : public TSLPolymorphProcedure {
public:
    explicit TSLBuiltinPolymorphProcedure(const BuiltinEntry& entry) : entry_(entry) { SetKind(TObjKind::Builtin); }
    const TClassInfo& GetClass() const noexcept override { return entry_.cls; }

protected:
    // One procedure per case that names a class, all at the row's polymorph depth; a case with a
    // null class is skipped.
    void RegisterProcedures() override {
        for (const auto& c : entry_.polymorph->cases)
            if (c.cls) RegisterProcedure(*c.cls, entry_.polymorph->depth, c.fn);
    }

private:
    const BuiltinEntry& entry_;
};

Ref<TSLDictionary> BuildSystemDictionary() {
    Ref<TSLDictionary> system = New<TSLDictionary>();
    for (const BuiltinEntry& entry : builtins::BuiltinTable()) {
        Ref<TSLObject> proc;
        if (entry.polymorph)
            proc = New<TSLBuiltinPolymorphProcedure>(entry);
        else
            proc = New<TSLBuiltinProcedure>(entry);
        // AddObject raises for a name already present, so two rows with the same name stop the
        // build.
        system->AddObject(entry.name, proc.get());
    }
    // true and false follow the table rows, so a row with either name makes these raise.
    system->AddObject("true", New<TSLBoolean>(true).get());
    system->AddObject("false", New<TSLBoolean>(false).get());
    return system;
}

}  // namespace

TSLDictionary& SystemDictionary() {
    // Lives as long as the process; contexts retain it while they use it.
    static TSLDictionary* system = BuildSystemDictionary().Detach();
    return *system;
}

TSLDictionary& ClassFactoryDictionary() {
    static TSLDictionary* factories = New<TSLDictionary>().Detach();
    return *factories;
}

void AnnounceScriptClass(const std::string& name, TScriptClass& script_class, intptr_t parameter) {
    TSLDictionary& factories = ClassFactoryDictionary();
    // A second announcement of a name raises, with the storage manager's class name in the
    // message. The factory keeps a pointer to script_class, which must outlive it.
    if (factories.HasName(name))
        throw Exception(Format("TStorageManager.AnnounceScriptClass: class with name '%s' already announced", name));
    factories.AddObject(name, New<TSLScriptClassFactory>(&script_class, parameter, name).get());
}

bool IsScriptClassAnnounced(std::string_view name) { return ClassFactoryDictionary().HasName(name); }

void AddSystemProcedure(const std::string& name, TSLObject& procedure) { SystemDictionary().AddObject(name, &procedure); }

// Each context gets the shared System and Create dictionaries, in that order, then a Global
// dictionary of its own.
Ref<TSLContextImplementation> CreateContext() {
    Ref<TSLContextImplementation> context = New<TSLContextImplementation>();
    context->PushNamespace("System", &SystemDictionary());
    context->PushNamespace("Create", &ClassFactoryDictionary());
    context->PushNamespace("Global", New<TSLDictionary>().get());
    return context;
}

}  // namespace tarvik::script
