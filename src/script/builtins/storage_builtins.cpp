// Built-ins that load and save objects through the storage manager and import namespaces.
#include "platform/paths.h"
#include "platform/text_format.h"
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script {
namespace {

// A source read for a context that runs under the debugger is shown there, named as its
// storage ID names it.
void ReportSource(TSLContextImplementation& context, TSLObject* root) {
    if (!context.Debug || !context.OnSourceLoaded.fn || !root) return;
    const TDbgInfo* info = root->GetDbgInfo();
    if (!info || info->GetStorageID() == 0) return;
    const uint16_t id = info->GetStorageID();
    context.OnSourceLoaded.fn(CurrentStorageManager().GetIDManager().NameOf(id), id, root, context.OnSourceLoaded.user);
}

}  // namespace

void ImportIntoContext(TStorageManager& manager, const std::string& name, TSLContextImplementation& context) {
    // The messages keep the storage manager's name: scripts have always seen them so.
    constexpr const char* kClassName = TStorageManager::kClassName;
    if (auto* known = TryCast<TSLDictionary>(manager.GetImportDictionary().Find(name))) {
        context.AddNamespace(name, known);
        return;
    }
    const std::string object_name = name + ".stx";
    if (!manager.ObjectExists(object_name))
        throw Exception(std::string(kClassName) + ".ImportIntoContext: No storage object with name:" +
                        Format("%s found", name));
    Ref<TSLStorageObject> storage = manager.GetObject(object_name, kAccessRead, context.Debug);
    auto* dict = TryCast<TSLDictionary>(storage->GetData());
    if (!dict)
        throw Exception(Format("%s.ImportIntoContext: root object of '%s' is not a dictionary", kClassName, name));
    context.AddNamespace(platform::ExtractFileName(name), dict);
    ReportSource(context, dict);
}

}  // namespace tarvik::script

namespace tarvik::script::builtins {

void DoLoadObj(TSLContextImplementation& c) {
    const std::string name = PeekAs<TSLString>(c, 0)->Text();
    Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(name, kAccessRead, c.Debug);
    // An empty file or entry holds nil, which is pushed like any other root.
    Ref<TSLObject> root(storage->GetData());
    ReportSource(c, root.get());
    Drop(c, 1);
    Push(c, root.get());
}

void DoSaveObj(TSLContextImplementation& c) {
    const std::string name = PeekAs<TSLString>(c, 1)->Text();
    Ref<TSLStorageObject> storage = CurrentStorageManager().CreateObject(name);
    storage->SetData(Peek(c, 0));
    storage->Write();
    Drop(c, 2);
}

void DoImport(TSLContextImplementation& c) {
    const std::string name = PeekAs<TSLString>(c, 0)->Text();
    ImportIntoContext(CurrentStorageManager(), name, c);
    Drop(c, 1);
}

void DoLoadStoObj(TSLContextImplementation& c) {
    const int access = ParseStorageAccess(PeekAs<TSLString>(c, 0)->Text());
    const std::string name = PeekAs<TSLString>(c, 1)->Text();
    Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(name, access, c.Debug);
    ReportSource(c, storage->GetData());
    Drop(c, 2);
    Push(c, storage.get());
}

}  // namespace tarvik::script::builtins
