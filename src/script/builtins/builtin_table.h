// The table that describes every built-in procedure, and the System dictionary built from it.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "script/interp/procedure_objects.h"

namespace tarvik::script {
class TSLContextImplementation;
}

namespace tarvik::script::builtins {

using BuiltinFn = void (*)(TSLContextImplementation& context);

// A polymorphic built-in: the operand depth it looks at and its cases in dispatch order.
struct PolymorphTable {
    int depth;
    struct Case {
        const TClassInfo* cls;
        BuiltinFn fn;
    } cases[TSLPolymorphProcedure::kMaxEntries];
};

struct BuiltinEntry {
    const char* name;
    TClassInfo cls;  // the class name shown in messages, and its base
    BuiltinFn fn;    // plain built-ins
    const PolymorphTable* polymorph;
};

std::span<const BuiltinEntry> BuiltinTable() noexcept;

}  // namespace tarvik::script::builtins

namespace tarvik::script {

class TStorageManager;

// The System dictionary: every built-in in table order, then "true" and "false". Built once
// and shared by every context.
TSLDictionary& SystemDictionary();
// The dictionary of script classes announced by the application ("Create"), shared likewise.
TSLDictionary& ClassFactoryDictionary();
// Enters a TSLScriptClassFactory for the class under name into the class-factory dictionary.
// The class must live as long as the process. A name announced before fails with
// "TStorageManager.AnnounceScriptClass: class with name '%s' already announced".
void AnnounceScriptClass(const std::string& name, TScriptClass& script_class, intptr_t parameter);
bool IsScriptClassAnnounced(std::string_view name);
// Adds a procedure the application provides to the System dictionary ("loadclass").
void AddSystemProcedure(const std::string& name, TSLObject& procedure);
// A new context with the namespaces System, Create and Global; Global is on top.
Ref<TSLContextImplementation> CreateContext();
// Registers the dictionary of name as a namespace of the context: the manager's import dictionary
// first, else the root of the storage object name + ".stx" (the built-in "import").
void ImportIntoContext(TStorageManager& manager, const std::string& name, TSLContextImplementation& context);

}  // namespace tarvik::script
