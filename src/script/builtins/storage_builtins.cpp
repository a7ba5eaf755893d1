// Built-ins that load and save objects through the storage manager and import namespaces.
#include "script/builtins/builtin_support.h"
#include "script/builtins/builtins.h"
#include "script/storage/storage_manager.h"

namespace tarvik::script::builtins {

void DoLoadObj(TSLContextImplementation& c) {
    const std::string name = PeekAs<TSLString>(c, 0)->Text();
    Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(name, kAccessRead, c.debug);
    // An empty file or entry holds nil, which is pushed like any other root.
    Ref<TSLObject> root(storage->GetData());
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
    CurrentStorageManager().ImportIntoContext(name, c);
    Drop(c, 1);
}

void DoLoadStoObj(TSLContextImplementation& c) {
    const int access = ParseStorageAccess(PeekAs<TSLString>(c, 0)->Text());
    const std::string name = PeekAs<TSLString>(c, 1)->Text();
    Ref<TSLStorageObject> storage = CurrentStorageManager().GetObject(name, access, c.debug);
    Drop(c, 2);
    Push(c, storage.get());
}

}  // namespace tarvik::script::builtins
